// Every file of tests/data/markdown either canonicalises to a stable form
// with one block per node, or is refused with the message in the file's
// .unsupported companion. A .canonical companion pins the exact output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mdconv/canonical_properties.h"

namespace skrib::mdconv {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(SKRIB_SOURCE_DIR) / "tests" / "data" / "markdown";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CorpusTest, EveryFile) {
  const auto files = corpusFiles();
  ASSERT_GE(files.size(), 40u) << "corpus not found or shrunk: " << kCorpus;
  int accepted = 0, refused = 0, golden = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = readFile(file);
    fs::path unsupported = fs::path(file).replace_extension(".unsupported");
    fs::path canonical = fs::path(file).replace_extension(".canonical");
    if (fs::exists(unsupported)) {
      std::string want = readFile(unsupported);
      if (want.ends_with('\n')) want.pop_back();
      auto got = Canonicalize(text);
      if (got) {
        ADD_FAILURE() << "accepted, want " << want;
      } else {
        EXPECT_EQ(want, got.error().Error());
      }
      ++refused;
      continue;
    }
    auto got = testing::CheckCanonicalProperties(text);
    if (!got) {
      ADD_FAILURE() << "refused without an .unsupported file: " << Canonicalize(text).error().Error();
      continue;
    }
    ++accepted;
    if (fs::exists(canonical)) {
      EXPECT_EQ(readFile(canonical), *got);
      ++golden;
    }
  }
  // Both kinds are present, and the golden set is not lost.
  EXPECT_GE(accepted, 20);
  // Only what no Doc can hold is refused.
  EXPECT_GE(refused, 2);
  EXPECT_GE(golden, 8);
}

}  // namespace
}  // namespace skrib::mdconv
