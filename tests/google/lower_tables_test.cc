#include <gtest/gtest.h>

#include "google/lower.h"
#include "testutil/doc_builder.h"

namespace skrib::google {
namespace {

using namespace skrib::testutil;
using nlohmann::json;

const char* kReset =
    "bold,italic,underline,strikethrough,smallCaps,baselineOffset,weightedFontFamily,link,backgroundColor,"
    "foregroundColor,fontSize";

json range(int64_t s, int64_t e) { return rng(s, e); }
json resetText(int64_t s, int64_t e) {
  return {{"updateTextStyle", {{"range", range(s, e)}, {"textStyle", json::object()}, {"fields", kReset}}}};
}
json normalFrom(int64_t s, int64_t e, const char* fields) {
  return {{"updateParagraphStyle",
           {{"range", range(s, e)}, {"paragraphStyle", {{"namedStyleType", "NORMAL_TEXT"}}}, {"fields", fields}}}};
}
json aligned(int64_t at, const char* alignment) {
  return {{"updateParagraphStyle",
           {{"range", range(at, at + 1)}, {"paragraphStyle", {{"alignment", alignment}}}, {"fields", "alignment"}}}};
}
json insertText(int64_t at, const char* text) { return {{"insertText", {{"location", {{"index", at}}}, {"text", text}}}}; }

Paragraph cell(std::vector<ParagraphElement> runs, std::string alignment = "") {
  Paragraph p = Para(std::move(runs));
  p.ParagraphStyle->Alignment = std::move(alignment);
  return p;
}

// | a | **b** |  with the second column right-aligned
// | 1 |       |
StructuralElement smallTable() {
  StructuralElement t = TableEl({{cell({R("a")}), cell({R("b", Bold())}, "END")}, {cell({R("1")}), cell({}, "END")}});
  t.Table->Rows[0].Header = true;
  return t;
}

Request insertAt(int at, std::vector<StructuralElement> elements) {
  Request r;
  r.InsertBlocks = InsertBlocksRequest{at, std::move(elements)};
  return r;
}

// In a new Doc the table goes in front of the empty paragraph that takes
// the body's last newline; its cells get their text last first, each at the
// position the table's arithmetic gives it (table at 2, rows at 3 and 8),
// and then the styles: over the whole table at once, then what single
// cells hold, on the positions the table has once filled (rows at 3 and 10).
TEST(LowerTables, ATableIntoANewDoc) {
  auto got = lower(Doc({Empty()}), {insertAt(0, {smallTable()})});
  ASSERT_TRUE(got) << got.error().message();
  const json want = json::array({
      normalFrom(1, 2, "namedStyleType,indentStart"),
      resetText(1, 2),
      {{"insertTable", {{"location", {{"index", 1}}}, {"rows", 2}, {"columns", 2}}}},
      normalFrom(1, 2, "namedStyleType,indentStart,borderBottom"),
      resetText(1, 2),
      insertText(10, "1"),
      insertText(7, "b"),
      insertText(5, "a"),
      resetText(5, 16),
      normalFrom(5, 16, "namedStyleType,alignment"),
      aligned(8, "END"),
      {{"updateTextStyle", {{"range", range(8, 9)}, {"textStyle", {{"bold", true}}}, {"fields", "bold"}}}},
      aligned(15, "END"),
      {{"pinTableHeaderRows", {{"tableStartLocation", {{"index", 2}}}, {"pinnedHeaderRowsCount", 1}}}},
  });
  EXPECT_EQ(want, json(*got)) << json(*got).dump(1);
}

// Between paragraphs, the table goes in front of the paragraph after it;
// the paragraph split off in front of the table loses the bullet of the
// list item it was split from, and then the indent its bullet leaves.
TEST(LowerTables, ATableInFrontOfAListItemKeepsNoBullet) {
  StructuralElement t = TableEl({{cell({R("a")})}});
  auto got = lower(Doc({P("x"), Item("l", 0, "y")}), {insertAt(1, {t})});
  ASSERT_TRUE(got) << got.error().message();
  const json want = json::array({
      {{"insertTable", {{"location", {{"index", 3}}}, {"rows", 1}, {"columns", 1}}}},
      {{"deleteParagraphBullets", {{"range", range(3, 4)}}}},
      normalFrom(3, 4, "namedStyleType,indentStart,borderBottom"),
      resetText(3, 4),
      insertText(7, "a"),
      resetText(7, 9),
      normalFrom(7, 9, "namedStyleType,alignment"),
  });
  EXPECT_EQ(want, json(*got)) << json(*got).dump(1);
}

// A paragraph, a table, a paragraph: the paragraphs go in as one insertion,
// then the table in front of the second one.
TEST(LowerTables, ParagraphsAroundATable) {
  StructuralElement t = TableEl({{cell({R("a")})}});
  auto got = lower(Doc({P("z")}), {insertAt(0, {El(P("p")), t, El(P("q"))})});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_GE(got->size(), 4u);
  EXPECT_EQ(insertText(1, "p\nq\n"), (*got)[0]);
  const json table = {{"insertTable", {{"location", {{"index", 3}}}, {"rows", 1}, {"columns", 1}}}};
  EXPECT_NE(std::find(got->begin(), got->end(), table), got->end()) << json(*got).dump(1);
}

// Text cannot go at a table's own index. In front of a table the new
// paragraphs take the start of the blank paragraph standing there, or follow
// the paragraph of the block before, at its newline.
TEST(LowerTables, AParagraphInFrontOfATable) {
  struct Case {
    const char* name;
    std::vector<StructuralElement> doc;
    int at;
    json first;
  };
  const Case cases[] = {
      // [1,2) blank, the table at 2
      {"a blank paragraph", {El(Empty()), TableEl({{cell({R("a")})}})}, 0, insertText(1, "h\n")},
      // [1,3) "x\n", the table at 3
      {"the block before", {El(P("x")), TableEl({{cell({R("a")})}})}, 1, insertText(2, "\nh")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = DocOf(c.doc);
    auto got = lower(doc, {insertAt(c.at, {El(P("h"))})});
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_FALSE(got->empty());
    EXPECT_EQ(c.first, (*got)[0]) << json(*got).dump(1);
  }
}

// An insertion in front of a table, after the paragraph before it, and a
// replacement of that paragraph's block: the insertion goes first, so the
// replaced range still holds what it held when it was read.
TEST(LowerTables, AnInsertionAfterAReplacedParagraphInFrontOfATable) {
  Request replace;
  replace.ReplaceBlocks = ReplaceBlocksRequest{0, 1, {El(P("y"))}};
  auto got = lower(DocOf({El(P("x")), TableEl({{cell({R("a")})}})}), {replace, insertAt(1, {El(P("h"))})},
                   LowerOptions{.inPlace = false});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_FALSE(got->empty());
  EXPECT_EQ(insertText(2, "\nh"), (*got)[0]) << json(*got).dump(1);
}

}  // namespace
}  // namespace skrib::google
