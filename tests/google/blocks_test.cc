#include "google/blocks.h"

#include <gtest/gtest.h>

#include "testutil/doc_builder.h"

namespace skrib::google {
namespace {

using namespace skrib::testutil;

// Each block as [first, end) indexes into the body's content.
std::vector<std::pair<int, int>> blockIndexes(const Document& doc) {
  std::vector<std::pair<int, int>> out;
  for (DocBlock b : doc.Blocks()) {
    int first = int(b.data() - doc.Body->Content.data());
    out.push_back({first, first + int(b.size())});
  }
  return out;
}

TEST(Blocks, Grouping) {
  // Content index 0 is always the leading section break.
  struct Case {
    const char* name;
    std::vector<StructuralElement> elements;
    std::vector<std::pair<int, int>> blocks;
  } cases[] = {
      {"only the section break", {}, {}},
      {"plain paragraphs", {El(P("a")), El(P("b")), El(P("c"))}, {{1, 2}, {2, 3}, {3, 4}}},
      {"one list, nesting does not matter",
       {El(Item("L", 0, "a")), El(Item("L", 1, "b")), El(Item("L", 0, "c")), El(P("x"))},
       {{1, 4}, {4, 5}}},
      {"two lists side by side", {El(Item("L", 0, "a")), El(Item("M", 0, "b"))}, {{1, 2}, {2, 3}}},
      {"code lines, the newline as a run of its own", {El(Code("a")), El(Code("b")), El(P("x"))}, {{1, 3}, {3, 4}}},
      {"an unstyled empty paragraph ends a code run and is no block",
       {El(Code("a")), El(Empty()), El(Code("b"))},
       {{1, 2}, {3, 4}}},
      {"an empty line of code (monospace newline) stays in its run",
       {El(Code("a")), El(Code("")), El(Code("b"))},
       {{1, 4}}},
      {"quote lines", {El(QuoteLine("a")), El(QuoteLine("b")), El(P("c"))}, {{1, 3}, {3, 4}}},
      {"code before quote", {El(Indented(Code("a"))), El(QuoteLine("b"))}, {{1, 2}, {2, 3}}},
      {"blank paragraphs between blocks",
       {El(P("a")), El(Empty()), El(P(" \v\u00a0")), El(Heading(2, "")), El(P("b")), El(Empty())},
       {{1, 2}, {5, 6}}},
      {"a blank paragraph splits a list",
       {El(Item("L", 0, "a")), El(Empty()), El(Item("L", 0, "b"))},
       {{1, 2}, {3, 4}}},
      {"a section break splits a list",
       {El(Item("L", 0, "a")), SectionBreakEl(), El(Item("L", 0, "b"))},
       {{1, 2}, {3, 4}}},
      {"a table is a block", {El(P("a")), TableEl(5), El(Empty())}, {{1, 2}, {2, 3}}},
      {"formatted blank text is content",
       {El(Para({R(" ", Bold())})), El(Para({R(" ", LinkTo("u"))})), El(Para({R(" ", LinkTo(""))}))},
       {{1, 2}, {2, 3}}},
      {"an empty indented paragraph is a quote line", {El(Indented(Empty()))}, {{1, 2}}},
      {"an empty list item is a list", {El(Item("L", 0, ""))}, {{1, 2}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blockIndexes(DocOf(std::move(c.elements))), c.blocks);
  }
}

TEST(Blocks, DocumentWithoutBody) {
  EXPECT_TRUE(Document{}.Blocks().empty());
  Document empty;
  empty.Body.emplace();
  EXPECT_TRUE(empty.Blocks().empty());
}

Paragraph bulleted(Paragraph p) {
  p.Bullet = Bullet{"L", 0};
  return p;
}
Paragraph withoutStyles(Paragraph p) {
  for (auto& e : p.Elements) e.TextRun->TextStyle.reset();
  return p;
}
Paragraph withRule(Paragraph p) {
  p.Elements.insert(p.Elements.begin(), ParagraphElement{});
  p.Elements.front().HorizontalRule.emplace();
  return p;
}
Paragraph withChip(Paragraph p) {
  p.Elements.insert(p.Elements.begin(), ParagraphElement{});
  p.Elements.front().Person.emplace();
  return p;
}
Paragraph suggested(Paragraph p) {
  p.Elements.front().Suggestions.DeletionIDs = {"s"};
  return p;
}

Paragraph withBorder(Paragraph p, double width = 1) {
  p.ParagraphStyle->BorderBottom = ParagraphBorder{Dimension{width, "PT"}};
  return p;
}

// A rule reads as "---" and is a block of its own: never blank.
TEST(ParagraphTests, Rules) {
  struct Case {
    const char* name;
    Paragraph p;
    bool rule, blank;
  } cases[] = {
      {"a rule element alone", withRule(Empty()), true, false},
      {"a rule element among spaces", withRule(P("  ")), true, false},
      {"a rule element beside text", withRule(P("a")), false, false},
      {"two rule elements", withRule(withRule(Empty())), false, false},
      {"a rule element in a list item", withRule(Item("L", 0, "")), false, false},
      {"an empty bordered paragraph", withBorder(Empty()), true, false},
      {"a bordered paragraph of spaces", withBorder(P(" \t")), true, false},
      {"bordered text", withBorder(P("a")), false, false},
      {"a border 0 wide is not drawn", withBorder(Empty(), 0), false, true},
      {"a bordered heading", withBorder(Heading(1, "")), false, false},
      {"a bordered quote line", withBorder(QuoteLine("")), false, false},
      {"a bordered empty line of code", withBorder(Code("")), false, false},
      {"a suggested rule", suggested(withRule(Empty())), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isRuleParagraph(c.p), c.rule);
    EXPECT_EQ(isBlankParagraph(c.p), c.blank);
  }
}

TEST(ParagraphTests, CodeQuoteAndBlank) {
  struct Case {
    const char* name;
    Paragraph p;
    bool code, quote, blank;
  } cases[] = {
      {"plain", P("a"), false, false, false},
      {"code line", Code("a"), true, false, false},
      {"code run with a newline in another font", Para({R("a\n", Mono())}), true, false, false},
      {"mixed fonts", Para({R("a", Mono()), R("b")}), false, false, false},
      {"run without a style", withoutStyles(Code("a")), false, false, false},
      {"unstyled newline only", Empty(), false, false, true},
      {"monospace newline only", Code(""), true, false, false},
      {"monospace in a title style", Para({R("a", Mono())}, "TITLE"), true, false, false},
      {"monospace heading", Para({R("a", Mono())}, "HEADING_3"), false, false, false},
      {"monospace list item", bulleted(Code("a")), false, false, false},
      {"indented", QuoteLine("a"), false, true, false},
      {"indented by zero", Indented(P("a"), 0), false, false, false},
      {"indented heading", Indented(Heading(2, "a")), false, false, false},
      {"indented code", Indented(Code("a")), true, false, false},
      {"indented list item", bulleted(QuoteLine("a")), false, false, false},
      {"spaces and soft breaks", P(" \v\t"), false, false, true},
      {"a boundary mark alone is nothing", P("\u200b"), false, false, true},
      {"zero width space with text is text", P("a\u200b"), false, false, false},
      {"two marks are a zero width space of text", P("\u200b\u200b"), false, false, false},
      {"a formatted boundary mark is content", Para({R("\u200b", Bold())}), false, false, false},
      {"empty heading", Heading(1, ""), false, false, true},
      {"italic space", Para({R(" ", Italic())}), false, false, false},
      {"struck space", Para({R(" ", [] {
                           TextStyle s;
                           s.Strikethrough = true;
                           return s;
                         }())}),
       false, false, false},
      {"horizontal rule", withRule(Empty()), false, false, false},
      // Content the reader refuses is never blank, lest it be passed over.
      {"a chip alone", withChip(Empty()), false, false, false},
      {"a suggested deletion of spaces", suggested(P("  ")), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isCodeParagraph(c.p), c.code);
    EXPECT_EQ(isQuoteParagraph(c.p), c.quote);
    EXPECT_EQ(isBlankParagraph(c.p), c.blank);
  }
}

}  // namespace
}  // namespace skrib::google
