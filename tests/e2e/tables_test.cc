// Pipe tables as real Docs tables through the daemon and the emulator: a
// file's tables become Docs tables, a cell edited in the Doc comes back into
// the file alone, a row added in the file reaches the Doc with a person's
// comment on another cell intact, and a Doc table the dialect cannot say is
// refused with its place.
#include <gtest/gtest.h>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

const std::string kText =
    "# Prices\n\n"
    "Before the tables.\n\n"
    "| Item  | Price | Note       |\n"
    "| ----- | ----: | ---------- |\n"
    "| apple |     1 | **fresh**  |\n"
    "| pear  |     2 | `ripe`     |\n\n"
    "| one |\n"
    "| --- |\n\n"
    "After the tables.\n";

std::vector<const json*> Tables(const json& doc) {
  std::vector<const json*> out;
  for (const json& e : doc["body"]["content"]) {
    if (e.contains("table")) out.push_back(&e["table"]);
  }
  return out;
}

// The start of the first paragraph of cell (row, column) of `table`.
int64_t CellText(const json& table, size_t row, size_t column) {
  return table["tableRows"][row]["tableCells"][column]["content"][0]["startIndex"];
}

TEST(TablesE2ETest, TablesSyncBothWaysAsRealTables) {
  Emulator emu;
  Device dev{emu, "laptop"};
  const std::string docID = emu.CreateDoc("");
  dev.Link("prices.md", kText, docID);
  dev.RunOnce();

  json doc = emu.Call("GET", "/emulator/documents/" + docID);
  auto tables = Tables(doc);
  ASSERT_EQ(2u, tables.size()) << doc.dump(1);
  EXPECT_EQ(3, (*tables[0])["rows"]);
  EXPECT_EQ(3, (*tables[0])["columns"]);
  EXPECT_TRUE((*tables[0])["tableRows"][0]["tableRowStyle"].value("tableHeader", false));
  EXPECT_EQ("END", (*tables[0])["tableRows"][1]["tableCells"][1]["content"][0]["paragraph"]["paragraphStyle"]
                       .value("alignment", ""));
  EXPECT_EQ(Canonical(kText), emu.Markdown(docID));
  // Nothing left to write: a second pass sends no edit.
  const std::string revision = emu.Revision(docID);
  dev.RunOnce();
  EXPECT_EQ(revision, emu.Revision(docID));

  // A person edits one cell in the Doc: only that cell changes in the file.
  emu.Edit(docID, json{{"action", "insertText"}, {"index", CellText(*tables[0], 2, 0) + 4}, {"text", "s"}});
  dev.RunOnce();
  std::string want = kText;
  want.replace(want.find("pear "), 5, "pears");
  EXPECT_EQ(Canonical(want), ReadAll(dev.path("prices.md")));
  EXPECT_EQ(Canonical(want), emu.Markdown(docID));
}

TEST(TablesE2ETest, ARowAddedInTheFileKeepsTheCommentsOnOtherCells) {
  Emulator emu{{"--write-quota", "0", "--read-quota", "0"}};
  Device dev{emu, "laptop"};
  const auto pairs = LinkInEveryMode(emu, dev, "prices", kText);  // file, Doc
  dev.RunOnce();

  std::string edited = kText;
  edited.replace(edited.find("| pear"), 0, "| plum  |     3 | new        |\n");
  for (auto& [name, docID] : pairs) {
    json doc = emu.Call("GET", "/emulator/documents/" + docID);
    const int64_t apple = CellText(*Tables(doc)[0], 1, 0);
    emu.Edit(docID, json{{"action", "createNamedRange"}, {"name", "c"}, {"startIndex", apple}, {"endIndex", apple + 5}});
    WriteInPlace(dev.path(name), edited);
  }
  dev.RunOnce();

  for (auto& [name, docID] : pairs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Canonical(edited), emu.Markdown(docID));
    json doc = emu.Call("GET", "/emulator/documents/" + docID);
    ASSERT_TRUE(doc.contains("namedRanges")) << "the comment is gone";
    const json& r = doc["namedRanges"]["c"]["namedRanges"][0]["ranges"][0];
    EXPECT_EQ(CellText(*Tables(doc)[0], 1, 0), r.value("startIndex", 0));
    EXPECT_EQ(CellText(*Tables(doc)[0], 1, 0) + 5, r["endIndex"]);
  }
}

TEST(TablesE2ETest, ADocTableWithMergedCellsIsAKeptPiece) {
  Emulator emu;
  Device dev{emu, "laptop"};
  auto cell = [](const char* text, int span) {
    return json{{"tableCellStyle", {{"columnSpan", span}}},
                {"content", json::array({{{"paragraph", {{"elements", json::array({{{"textRun", {{"content", text}}}}})}}}}})}};
  };
  auto para = [](const char* text) {
    return json{{"paragraph", {{"elements", json::array({{{"textRun", {{"content", text}}}}})}}}};
  };
  const std::string docID = emu.CreateDocJSON(json{
      {"body",
       {{"content", json::array({para("Intro\n"), para("\n"),
                                 {{"table", {{"tableRows", json::array({{{"tableCells", json::array({cell("a\n", 2), cell("\n", 1)})}},
                                                                         {{"tableCells", json::array({cell("b\n", 1), cell("c\n", 1)})}}})}}}},
                                 para("\n")})}}}});
  dev.Link("merged.md", "", docID);
  auto r = dev.RunOnce();
  EXPECT_EQ("Intro\n\n⟦table: 2×2, merged cells⟧\n", ReadAll(dev.path("merged.md"))) << r.err;
}

}  // namespace
}  // namespace skrib::e2e
