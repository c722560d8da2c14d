// The product's promise, over the whole Markdown corpus: a file pushed into
// an empty Doc by one computer is pulled by another as exactly the file's
// canonical form, whichever way the Docs service lets inserted text inherit
// styles. A file outside the dialect is refused on the first computer with
// the same reason Canonicalize gives, and nothing reaches the Doc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/text.h"
#include "e2e/daemon_harness.h"
#include "mdconv/spaces_outside.h"

namespace skrib::e2e {
namespace {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(SKRIB_SOURCE_DIR "/tests/data/markdown")) {
    if (e.path().extension() == ".md") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each pair's line of the initial pass, by file name (a pull's own write
// may add a later line).
std::map<std::string, std::string> Outcomes(const std::string& out) {
  std::map<std::string, std::string> lines;
  for (std::string_view rest = out; !rest.empty();) {
    size_t nl = rest.find('\n');
    std::string line(rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1));
    rest.remove_prefix(line.size());
    if (!line.starts_with("• ")) continue;
    std::string name = line.substr(std::string("• ").size(), line.find(": ") - std::string("• ").size());
    lines.emplace(name, line);
  }
  return lines;
}

struct Mode {
  std::string insertStyle, mergeStyle;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << "insert " << m.insertStyle << ", merge " << m.mergeStyle; }

class RoundTripTest : public ::testing::TestWithParam<Mode> {};

TEST_P(RoundTripTest, EveryCorpusFileReadsBackAsItsCanonicalForm) {
  const Mode mode = GetParam();
  Emulator emu({"--insert-style", mode.insertStyle, "--merge-style", mode.mergeStyle, "--write-quota", "0",
                "--read-quota", "0"});
  Device writer(emu, "writer"), reader(emu, "reader");
  const auto names = CorpusFiles();
  ASSERT_GT(names.size(), 10u);

  std::map<std::string, std::string> original, docs;
  for (const auto& name : names) {
    original[name] = ReadAll(SKRIB_SOURCE_DIR "/tests/data/markdown/" + name);
    docs[name] = emu.CreateDoc("");
    writer.Link(name, original[name], docs[name]);
    reader.Link(name, "", docs[name]);
  }
  auto wrote = writer.RunOnce();
  auto pushed = Outcomes(wrote.out + wrote.err);
  emu.ClearCalls();
  auto read = reader.RunOnce();
  auto pulled = Outcomes(read.out + read.err);
  const google::Document emptyDoc = emu.Document(emu.CreateDoc(""));

  int refused = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name + " (insert " + mode.insertStyle + ", merge " + mode.mergeStyle + ")");
    auto canonical = mdconv::Canonicalize(original[name]);
    if (!canonical) {
      ++refused;
      const std::string refusal = mdconv::QuotePlace(canonical.error(), original[name]).Error();
      ASSERT_TRUE(refusal.starts_with("Unsupported: ")) << refusal;
      EXPECT_EQ(Refused(name, refusal.substr(13)), pushed[name]);
      EXPECT_EQ("", emu.Markdown(docs[name]));
      EXPECT_EQ("", ReadAll(reader.path(name)));
      continue;
    }
    // A file holding what a Doc cannot hold (a lone carriage return) is
    // refused before the Doc is read, and the Doc stays empty.
    if (auto requests = mdconv::MarkdownToRequests(*canonical, emptyDoc); !requests) {
      ++refused;
      EXPECT_TRUE(pushed[name].starts_with("• " + name + ": ")) << pushed[name];
      EXPECT_EQ(std::string::npos, pushed[name].find("Unsupported")) << pushed[name];
      EXPECT_EQ("", emu.Markdown(docs[name]));
      EXPECT_EQ("", pulled[name]);  // both blank: nothing to do, nothing said
      EXPECT_EQ("", ReadAll(reader.path(name)));
      continue;
    }
    const bool blank = IsBlank(*canonical);
    EXPECT_EQ(blank ? "" : Line(name, kPushed), pushed[name]);
    EXPECT_EQ(blank ? "" : Line(name, kPulled), pulled[name]);
    // Emphasis that ends at a space comes back with the space outside its
    // markers, as the Doc's reader writes every such run.
    const std::optional<std::string> fromDoc = mdconv::detail::asReadFromDoc(*canonical);
    ASSERT_TRUE(fromDoc.has_value());
    EXPECT_EQ(*fromDoc, emu.Markdown(docs[name]));
    EXPECT_EQ(*fromDoc, ReadAll(reader.path(name)));
  }
  EXPECT_LT(refused, static_cast<int>(names.size()));
}

INSTANTIATE_TEST_SUITE_P(InheritanceModes, RoundTripTest,
                         ::testing::Values(Mode{"before", "first"}, Mode{"before", "second"}, Mode{"after", "first"},
                                           Mode{"after", "second"}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return info.param.insertStyle + "_" + info.param.mergeStyle;
                         });

}  // namespace
}  // namespace skrib::e2e
