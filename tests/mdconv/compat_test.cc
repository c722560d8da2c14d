// Texts that the dialect accepts never change how they are kept: for every
// text of the test corpus (tests/data) and every hard case of
// tests/data/compat/hard_cases.json that is accepted, its canonical form, the
// blocks of the file and of that form, and the requests that write it into
// an empty Doc are pinned in tests/data/compat/pinned.json. A pair synced
// before a change of the dialect must see no difference after it. Texts
// refused when the pins were taken are not pinned: they may become accepted.
//
// SKRIB_WRITE_PINS=1 writes the pins from the code as it stands, for the
// rare deliberate change of an accepted text's form; the diff of the pin
// file then shows every text that moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "blocks/blocks.h"
#include "google/lower.h"
#include "mdconv/mdconv.h"

namespace skrib::mdconv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kData = fs::path(SKRIB_SOURCE_DIR) / "tests" / "data";
const fs::path kPins = kData / "compat" / "pinned.json";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every pinned text by its name: the corpus files by their path under
// tests/data, the hard cases as "hard/<index>".
std::vector<std::pair<std::string, std::string>> pinnedTexts() {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* dir : {"markdown", "docs"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kData / dir)) {
      if (entry.path().extension() == ".md") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      texts.emplace_back(std::string(dir) + "/" + file.filename().string(), readFile(file));
    }
  }
  const json hard = json::parse(readFile(kData / "compat" / "hard_cases.json"));
  for (size_t i = 0; i < hard.size(); ++i) texts.emplace_back("hard/" + std::to_string(i), hard[i].get<std::string>());
  return texts;
}

json blockIDs(std::string_view text) {
  json ids = json::array();
  for (const blocks::Block& b : blocks::Split(text)) ids.push_back(b.ID);
  return ids;
}

// A Doc as the service creates it: a section break and one empty paragraph.
google::Document emptyDoc() {
  auto doc = google::ParseDocument(
      R"({"documentId":"d","body":{"content":[{"startIndex":0,"endIndex":1,"sectionBreak":{}},)"
      R"({"startIndex":1,"endIndex":2,"paragraph":{"elements":[{"startIndex":1,"endIndex":2,)"
      R"("textRun":{"content":"\n","textStyle":{}}}],"paragraphStyle":{"namedStyleType":"NORMAL_TEXT"}}}]}})");
  return *doc;
}

// What is kept of an accepted text, or null for a refused one.
json pinOf(const std::string& text) {
  auto canonical = Canonicalize(text);
  if (!canonical) return nullptr;
  const google::Document doc = emptyDoc();
  json pin = {{"canonical", *canonical}, {"fileBlocks", blockIDs(text)}, {"blocks", blockIDs(*canonical)}};
  auto requests = MarkdownToRequests(text, doc);
  if (!requests) {
    pin["doc"] = "refused: " + requests.error().Error();
    return pin;
  }
  auto lowered = google::lower(doc, *requests);
  pin["doc"] = lowered ? json(*lowered) : json("lower failed: " + lowered.error().message());
  return pin;
}

TEST(CompatTest, AcceptedTextsKeepTheirForm) {
  const auto texts = pinnedTexts();
  ASSERT_GE(texts.size(), 100u) << "corpus not found or shrunk";
  if (const char* write = std::getenv("SKRIB_WRITE_PINS"); write && std::string(write) == "1") {
    json pins = json::object();
    for (const auto& [name, text] : texts) {
      if (json pin = pinOf(text); !pin.is_null()) pins[name] = std::move(pin);
    }
    std::ofstream(kPins, std::ios::binary) << pins.dump(1) << "\n";
    GTEST_SKIP() << "pins written to " << kPins;
  }
  const json pins = json::parse(readFile(kPins));
  int checked = 0;
  for (const auto& [name, text] : texts) {
    if (!pins.contains(name)) continue;
    SCOPED_TRACE(name);
    const json got = pinOf(text);
    ASSERT_FALSE(got.is_null()) << "an accepted text is now refused: " << Canonicalize(text).error().Error();
    const json& want = pins[name];
    EXPECT_EQ(want["canonical"], got["canonical"]);
    EXPECT_EQ(want["fileBlocks"], got["fileBlocks"]);
    EXPECT_EQ(want["blocks"], got["blocks"]);
    EXPECT_EQ(want["doc"], got["doc"]);
    ++checked;
  }
  // Every pin still names a text: a renamed or removed fixture would
  // otherwise take its pin out of the check unseen.
  for (const auto& [name, pin] : pins.items()) {
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == name; }))
        << "pinned text gone: " << name;
  }
  EXPECT_GE(checked, 70);
}

}  // namespace
}  // namespace skrib::mdconv
