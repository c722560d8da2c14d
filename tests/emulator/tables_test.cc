#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

// The texts of the first table in the body, row by row, each cell's
// paragraphs joined with their newlines.
std::vector<std::vector<std::string>> Grid(const Document& doc) {
  for (const Element& e : doc.body) {
    const Table* t = e.table();
    if (!t) continue;
    std::vector<std::vector<std::string>> grid;
    for (const auto& row : t->rows) {
      auto& out = grid.emplace_back();
      for (const TableCell& cell : row) out.push_back(PlainText(cell.content));
    }
    return grid;
  }
  return {};
}

using Rows = std::vector<std::vector<std::string>>;

// "a" then a 2 by 2 table of "A", "B" / "C", "D" then "b". The table
// starts at 3; its cells' paragraphs at 6, 9, 13 and 16; it ends at 19.
constexpr const char* kTwoByTwo = R"([
  {"insertTable":{"location":{"index":2},"rows":2,"columns":2}},
  {"insertText":{"location":{"index":13},"text":"D"}},
  {"insertText":{"location":{"index":11},"text":"C"}},
  {"insertText":{"location":{"index":8},"text":"B"}},
  {"insertText":{"location":{"index":6},"text":"A"}}])";

Document TwoByTwo() {
  Document doc = Plain({"ab"});
  MustApply(doc, kTwoByTwo);
  return doc;
}

TEST(TablesTest, InsertTableSplitsTheParagraphAndTakesItsPositions) {
  Document doc = Plain({"ab"});
  MustApply(doc, R"([{"insertTable":{"location":{"index":2},"rows":1,"columns":2}},
                     {"pinTableHeaderRows":{"tableStartLocation":{"index":3},"pinnedHeaderRowsCount":1}}])");
  const std::string cell_style = R"("tableCellStyle":{"rowSpan":1,"columnSpan":1,"contentAlignment":"TOP"})";
  auto cell = [&](int start) {
    const std::string s = std::to_string(start), p = std::to_string(start + 1), e = std::to_string(start + 2);
    return R"({"startIndex":)" + s + R"(,"endIndex":)" + e + R"(,"content":[{"startIndex":)" + p +
           R"(,"endIndex":)" + e + R"(,"paragraph":{"elements":[{"startIndex":)" + p + R"(,"endIndex":)" + e +
           R"(,"textRun":{"content":"\n","textStyle":{}}}],"paragraphStyle":$N}}],)" + cell_style + "}";
  };
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":3,"paragraph":{"elements":[
        {"startIndex":1,"endIndex":3,"textRun":{"content":"a\n","textStyle":{}}}],"paragraphStyle":$N}},
      {"startIndex":3,"endIndex":10,"table":{"rows":1,"columns":2,
        "tableStyle":{"tableColumnProperties":[{"widthType":"EVENLY_DISTRIBUTED"},{"widthType":"EVENLY_DISTRIBUTED"}]},
        "tableRows":[{"startIndex":4,"endIndex":9,
          "tableRowStyle":{"minRowHeight":{"unit":"PT"},"tableHeader":true},
          "tableCells":[)" + cell(5) + "," + cell(7) + R"(]}]}},
      {"startIndex":10,"endIndex":12,"paragraph":{"elements":[
        {"startIndex":10,"endIndex":12,"textRun":{"content":"b\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
}

TEST(TablesTest, CellTextGoesWhereTheArithmeticSays) {
  Document doc = TwoByTwo();
  EXPECT_EQ((Rows{{"A\n", "B\n"}, {"C\n", "D\n"}}), Grid(doc));
  const Json table = Content(doc)[2];
  EXPECT_EQ(3, table["startIndex"]);
  EXPECT_EQ(19, table["endIndex"]);
  EXPECT_EQ(16, table["table"]["tableRows"][1]["tableCells"][1]["content"][0]["startIndex"]);
  // A table at the body's very start still has its paragraph in front.
  Document first = Plain({""});
  MustApply(first, R"([{"insertTable":{"location":{"index":1},"rows":1,"columns":1}}])");
  EXPECT_EQ(J(R"("\n")"), Content(first)[1]["paragraph"]["elements"][0]["textRun"]["content"]);
  EXPECT_EQ(2, Content(first)[2]["startIndex"]);
  EXPECT_EQ(J(R"("\n")"), Content(first)[3]["paragraph"]["elements"][0]["textRun"]["content"]);
}

TEST(TablesTest, RowsAndColumnsComeAndGo) {
  struct Case {
    const char* name;
    const char* request;
    Rows want;
  } cases[] = {
      {"row below", R"({"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":0,"columnIndex":1},"insertBelow":true}})",
       {{"A\n", "B\n"}, {"\n", "\n"}, {"C\n", "D\n"}}},
      {"row above", R"({"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":0,"columnIndex":0}}})",
       {{"\n", "\n"}, {"A\n", "B\n"}, {"C\n", "D\n"}}},
      {"column right", R"({"insertTableColumn":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":1,"columnIndex":1},"insertRight":true}})",
       {{"A\n", "B\n", "\n"}, {"C\n", "D\n", "\n"}}},
      {"column left", R"({"insertTableColumn":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":0,"columnIndex":0},"insertRight":false}})",
       {{"\n", "A\n", "B\n"}, {"\n", "C\n", "D\n"}}},
      {"delete row", R"({"deleteTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":0,"columnIndex":1}}})",
       {{"C\n", "D\n"}}},
      {"delete column", R"({"deleteTableColumn":{"tableCellLocation":{"tableStartLocation":{"index":3},
          "rowIndex":1,"columnIndex":0}}})",
       {{"B\n"}, {"D\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = TwoByTwo();
    MustApply(doc, std::string("[") + c.request + "]");
    EXPECT_EQ(c.want, Grid(doc));
    // The positions after the table follow its new size.
    const Json content = Content(doc);
    EXPECT_EQ(content[2]["endIndex"], content[3]["startIndex"]);
  }
}

TEST(TablesTest, NewCellsTakeTheParagraphStyleOfTheirNeighbour) {
  Document doc = TwoByTwo();
  MustApply(doc, R"([
    {"updateParagraphStyle":{"range":{"startIndex":9,"endIndex":10},"paragraphStyle":{"alignment":"CENTER"},
                             "fields":"alignment"}},
    {"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},"rowIndex":0,"columnIndex":0},
                       "insertBelow":true}}])");
  const Json row = Content(doc)[2]["table"]["tableRows"][1]["tableCells"];
  EXPECT_FALSE(row[0]["content"][0]["paragraph"]["paragraphStyle"].contains("alignment"));
  EXPECT_EQ("CENTER", row[1]["content"][0]["paragraph"]["paragraphStyle"]["alignment"]);
}

TEST(TablesTest, TheLastRowOrColumnTakesTheTableWithIt) {
  for (const char* kind : {"deleteTableRow", "deleteTableColumn"}) {
    SCOPED_TRACE(kind);
    Document doc = Plain({"ab"});
    MustApply(doc, std::string(R"([{"insertTable":{"location":{"index":2},"rows":1,"columns":1}},{")") + kind +
                       R"(":{"tableCellLocation":{"tableStartLocation":{"index":3}}}}])");
    EXPECT_EQ((std::vector<std::string>{"a\n", "b\n"}),
              (std::vector<std::string>{ParagraphText(*doc.body[1].paragraph()), ParagraphText(*doc.body[2].paragraph())}));
    EXPECT_EQ(3u, doc.body.size());
  }
}

TEST(TablesTest, HeaderRowsArePinnedFromTheTop) {
  Document doc = TwoByTwo();
  auto headers = [&] {
    std::vector<bool> out;
    const Json content = Content(doc);
    for (const Json& row : content[2]["table"]["tableRows"]) out.push_back(row["tableRowStyle"].value("tableHeader", false));
    return out;
  };
  MustApply(doc, R"([{"pinTableHeaderRows":{"tableStartLocation":{"index":3},"pinnedHeaderRowsCount":1}}])");
  EXPECT_EQ((std::vector<bool>{true, false}), headers());
  MustApply(doc, R"([{"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},"rowIndex":0},
                                        "insertBelow":true}}])");
  EXPECT_EQ((std::vector<bool>{true, false, false}), headers());
  MustApply(doc, R"([{"deleteTableRow":{"tableCellLocation":{"tableStartLocation":{"index":3},"rowIndex":0}}}])");
  EXPECT_EQ((std::vector<bool>{false, false}), headers());
  // Read from a document, only a leading run of header rows is pinned.
  Document read = ParseDocument(RenderDocument(TwoByTwo())).value();
  EXPECT_EQ(0, read.body[2].table()->header_rows);
  MustApply(read, R"([{"pinTableHeaderRows":{"tableStartLocation":{"index":3},"pinnedHeaderRowsCount":2}}])");
  EXPECT_EQ(2, ParseDocument(RenderDocument(read)).value().body[2].table()->header_rows);
}

TEST(TablesTest, BadRequestsAreRefusedAndChangeNothing) {
  const std::string cell = R"("tableCellLocation":{"tableStartLocation":{"index":3},"rowIndex":)";
  struct Case {
    const char* name;
    std::string request;
    std::string error;
  } cases[] = {
      {"at the table's start", R"({"insertTable":{"location":{"index":3},"rows":1,"columns":1}})",
       "Invalid requests[1].insertTable: The insertion index must be inside the bounds of an existing paragraph. "
       "You can still create new paragraphs by inserting newlines."},
      {"inside a cell", R"({"insertTable":{"location":{"index":6},"rows":1,"columns":1}})",
       "Invalid requests[1].insertTable: The emulator does not nest tables: a table goes into the body."},
      {"past the end", R"({"insertTable":{"location":{"index":21},"rows":1,"columns":1}})",
       "Invalid requests[1].insertTable: Index 21 must be less than the end index of the referenced segment, 21."},
      {"no rows", R"({"insertTable":{"location":{"index":1},"rows":0,"columns":1}})",
       "Invalid requests[1].insertTable: A table must have at least one row and one column."},
      {"no table there", R"({"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":4}}}})",
       "Invalid requests[1].insertTableRow: Invalid table start location. There is no table that starts at index "
       "4."},
      {"row outside", "{\"deleteTableRow\":{" + cell + "2,\"columnIndex\":0}}}",
       "Invalid requests[1].deleteTableRow: Invalid table cell location. The cell (2, 0) is outside the table."},
      {"column outside", "{\"insertTableColumn\":{" + cell + "0,\"columnIndex\":-1}}}",
       "Invalid requests[1].insertTableColumn: Invalid table cell location. The cell (0, -1) is outside the "
       "table."},
      {"too many header rows",
       R"({"pinTableHeaderRows":{"tableStartLocation":{"index":3},"pinnedHeaderRowsCount":3}})",
       "Invalid requests[1].pinTableHeaderRows: Invalid pinnedHeaderRowsCount 3: the table has 2 rows."},
      {"a part of the table", R"({"deleteContentRange":{"range":{"startIndex":2,"endIndex":7}}})",
       "Invalid requests[1].deleteContentRange: Invalid deletion range. Cannot delete a part of a table or a table "
       "of contents."},
      {"the newline before it", R"({"deleteContentRange":{"range":{"startIndex":2,"endIndex":3}}})",
       "Invalid requests[1].deleteContentRange: Invalid deletion range. Cannot delete the newline before a table, "
       "a table of contents or a section break without deleting the element."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = TwoByTwo();
    const Json before = Content(doc);
    // A request that works comes first: the batch is all or nothing.
    auto err = Apply(doc, R"([{"pinTableHeaderRows":{"tableStartLocation":{"index":3},"pinnedHeaderRowsCount":1}},)" +
                              c.request + "]");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(c.error, err->message);
    EXPECT_EQ(before, Content(doc));
  }
}

TEST(TablesTest, MergedCellsAreKeptButTheirTableIsNotReshaped) {
  Document doc = FromJson(R"({"body":{"content":[
    {"paragraph":{"elements":[{"textRun":{"content":"\n"}}]}},
    {"table":{"tableRows":[{"tableCells":[
      {"tableCellStyle":{"columnSpan":2},"content":[{"paragraph":{"elements":[{"textRun":{"content":"A\n"}}]}}]},
      {"tableCellStyle":{"columnSpan":1},"content":[{"paragraph":{"elements":[{"textRun":{"content":"\n"}}]}}]}]}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"\n"}}]}}]}})");
  EXPECT_EQ(2, Content(doc)[2]["table"]["tableRows"][0]["tableCells"][0]["tableCellStyle"]["columnSpan"]);
  auto err = Apply(doc, R"([{"insertTableRow":{"tableCellLocation":{"tableStartLocation":{"index":2}}}}])");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ("Invalid requests[0].insertTableRow: The emulator does not edit the rows or columns of a table with merged cells.",
            err->message);
}

}  // namespace
}  // namespace skrib::emulator::testing
