// Kept pieces through the real `skrib run` and the emulator: a Doc's chip
// and page break sync into the file as placeholders, edits beside them reach
// the Doc with the piece intact, a deleted placeholder deletes its piece and
// an edited one is refused at its line with nothing written.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

json Fixture(const std::string& name) {
  return json::parse(ReadAll(std::string(SKRIB_SOURCE_DIR) + "/tests/data/docs/" + name));
}

// How many elements of `kind` the Doc's body holds.
size_t Pieces(const json& doc, const std::string& kind) {
  size_t n = 0;
  for (const json& e : doc["body"]["content"]) {
    if (!e.contains("paragraph")) continue;
    for (const json& el : e["paragraph"]["elements"]) n += el.contains(kind) ? 1 : 0;
  }
  return n;
}

// The body's text, each piece as "#".
std::string Text(const json& doc) {
  std::string out;
  for (const json& e : doc["body"]["content"]) {
    if (!e.contains("paragraph")) continue;
    for (const json& el : e["paragraph"]["elements"]) {
      out += el.contains("textRun") ? el["textRun"]["content"].get<std::string>() : "#";
    }
  }
  return out;
}

class KeptPiecesE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  json DocOf(const std::string& docID) { return emu_.Call("GET", "/emulator/documents/" + docID); }
  size_t Writes() { return emu_.Calls("docs.batchUpdate").size(); }
};

TEST_F(KeptPiecesE2ETest, PiecesSyncAroundAndGoOnlyWithTheirPlaceholder) {
  const std::string chipDoc = emu_.CreateDocJSON(Fixture("kept_person_chip.json"));
  const std::string breakDoc = emu_.CreateDocJSON(Fixture("kept_page_break.json"));
  const std::string chip = "# Notes\n\nMeet ⟦@Alice Example, alice@example.com⟧ tomorrow\n";
  const std::string pageBreak = "# Notes\n\nbefore\n\n⟦page break⟧\n\nafter\n";
  dev_.Link("chip.md", "", chipDoc);
  dev_.Link("break.md", "", breakDoc);

  // Pulled: each piece a placeholder, and nothing written to the Docs.
  auto r = dev_.RunOnce();
  ASSERT_EQ(chip, ReadAll(dev_.path("chip.md"))) << r.err;
  ASSERT_EQ(pageBreak, ReadAll(dev_.path("break.md"))) << r.err;
  EXPECT_EQ(0u, Writes());

  // Words beside each piece: edited in the Doc around it.
  WriteInPlace(dev_.path("chip.md"), "# Notes\n\nMeet ⟦@Alice Example, alice@example.com⟧ on Friday\n");
  WriteInPlace(dev_.path("break.md"), "# Notes\n\nbefore it\n\n⟦page break⟧\n\nand after\n");
  r = dev_.RunOnce();
  EXPECT_EQ("Notes\nMeet # on Friday\n", Text(DocOf(chipDoc))) << r.err;
  EXPECT_EQ(1u, Pieces(DocOf(chipDoc), "person"));
  EXPECT_EQ("Notes\nbefore it\n#\nand after\n", Text(DocOf(breakDoc))) << r.err;
  EXPECT_EQ(1u, Pieces(DocOf(breakDoc), "pageBreak"));

  // An edited placeholder: refused at its line, neither side written.
  const size_t writes = Writes();
  const json before = DocOf(chipDoc);
  const std::string edited = "# Notes\n\nMeet ⟦@Alice Exemple, alice@example.com⟧ on Friday\n";
  WriteInPlace(dev_.path("chip.md"), edited);
  r = dev_.RunOnce();
  EXPECT_NE(std::string::npos,
            r.err.find(Refused("chip.md", "placeholder changed: put it back as it was or delete it whole (file line 3 («Meet ⟦@Alice Exemple, al…»))")))
      << r.err;
  EXPECT_EQ(before, DocOf(chipDoc));
  EXPECT_EQ(edited, ReadAll(dev_.path("chip.md")));
  EXPECT_EQ(writes, Writes());

  // Deleted placeholders delete their pieces.
  WriteInPlace(dev_.path("chip.md"), "# Notes\n\nMeet on Friday\n");
  WriteInPlace(dev_.path("break.md"), "# Notes\n\nbefore it\n\nand after\n");
  r = dev_.RunOnce();
  EXPECT_EQ("Notes\nMeet on Friday\n", Text(DocOf(chipDoc))) << r.err;
  EXPECT_EQ(0u, Pieces(DocOf(chipDoc), "person"));
  EXPECT_EQ("Notes\nbefore it\nand after\n", Text(DocOf(breakDoc))) << r.err;
  EXPECT_EQ(0u, Pieces(DocOf(breakDoc), "pageBreak"));
}

}  // namespace
}  // namespace skrib::e2e
