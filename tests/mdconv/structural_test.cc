#include "mdconv/structural.h"

#include <gtest/gtest.h>

#include "google/blocks.h"
#include "node_builders.h"

namespace skrib::mdconv {
namespace {

namespace mt = skrib::mdconv::testing;
using google::StructuralElement;

// A paragraph written compactly: "text" for a plain run, "[mono]text",
// "[bold]", "[italic]", "[link=u]" prefixes; the final newline run is implied
// and checked to be plain.
struct Shape {
  std::string named;
  double indent = 0;
  std::string bullet;  // "list/level"
  std::vector<std::string> runs;
  bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shape& s) {
  os << "{" << s.named << " indent " << s.indent << " bullet '" << s.bullet << "' runs";
  for (const auto& r : s.runs) os << " \"" << r << "\"";
  return os << "}";
}

Shape shapeOf(const StructuralElement& e) {
  Shape s;
  const google::Paragraph& p = *e.Paragraph;
  s.named = p.ParagraphStyle->NamedStyleType;
  if (p.ParagraphStyle->IndentStart) s.indent = p.ParagraphStyle->IndentStart->Magnitude;
  if (p.Bullet) s.bullet = p.Bullet->ListID + "/" + std::to_string(p.Bullet->NestingLevel);
  EXPECT_EQ(p.Elements.back().TextRun->Content, "\n");
  EXPECT_FALSE(p.Elements.back().TextRun->TextStyle);
  for (size_t i = 0; i + 1 < p.Elements.size(); ++i) {
    const google::TextRun& run = *p.Elements[i].TextRun;
    std::string prefix;
    if (run.TextStyle) {
      if (run.TextStyle->Bold) prefix += "[bold]";
      if (run.TextStyle->Italic) prefix += "[italic]";
      if (run.TextStyle->WeightedFontFamily) prefix += "[" + run.TextStyle->WeightedFontFamily->FontFamily + "]";
      if (run.TextStyle->Link) prefix += "[link=" + run.TextStyle->Link->URL + "]";
      if (prefix.empty()) prefix = "[styled]";
    }
    s.runs.push_back(prefix + run.Content);
  }
  return s;
}

std::vector<Shape> shapesOf(const std::vector<StructuralElement>& elements) {
  std::vector<Shape> out;
  for (const auto& e : elements) out.push_back(shapeOf(e));
  return out;
}

const std::string M = "[Roboto Mono]";

TEST(NodesToStructural, EachKind) {
  struct Case {
    const char* name;
    Node node;
    std::vector<Shape> shapes;
  } cases[] = {
      {"heading", mt::Heading(3, {mt::P("a "), mt::B("b")}), {{"HEADING_3", 0, "", {"a ", "[bold]b"}}}},
      {"paragraph",
       mt::Para({mt::I("i"), mt::C("c"), mt::L("t", "https://u")}),
       {{"NORMAL_TEXT", 0, "", {"[italic]i", M + "c", "[link=https://u]t"}}}},
      {"ordered list",
       mt::List(true, {{0, {mt::P("a")}}, {1, {mt::P("b")}}, {0, {mt::P("")}}}),
       {{"NORMAL_TEXT", 0, "__skrib_ordered__/0", {"a"}},
        {"NORMAL_TEXT", 0, "__skrib_ordered__/1", {"b"}},
        {"NORMAL_TEXT", 0, "__skrib_ordered__/0", {""}}}},
      {"bulleted list", mt::List(false, {{0, {mt::P("a")}}}), {{"NORMAL_TEXT", 0, "__skrib_bullet__/0", {"a"}}}},
      {"code with a language and an empty line",
       mt::Code("sh", "a\n\nb"),
       {{"NORMAL_TEXT", 0, "", {M + "\u200b\u200blang:sh"}},
        {"NORMAL_TEXT", 0, "", {M + "a"}},
        {"NORMAL_TEXT", 0, "", {M + ""}},
        {"NORMAL_TEXT", 0, "", {M + "b"}}}},
      {"empty code", mt::Code("", ""), {{"NORMAL_TEXT", 0, "", {M + ""}}}},
      {"empty code with a language", mt::Code("go", ""), {{"NORMAL_TEXT", 0, "", {M + "\u200b\u200blang:go"}}}},
      // Without a marker line these lines would read back as a table.
      {"code holding a table",
       mt::Code("", "| a |\n| - |"),
       {{"NORMAL_TEXT", 0, "", {M + "\u200b\u200blang:"}},
        {"NORMAL_TEXT", 0, "", {M + "| a |"}},
        {"NORMAL_TEXT", 0, "", {M + "| - |"}}}},
      {"code starting with a marker",
       mt::Code("", "\u200b\u200blang:x"),
       {{"NORMAL_TEXT", 0, "", {M + "\u200b\u200blang:"}}, {"NORMAL_TEXT", 0, "", {M + "\u200b\u200blang:x"}}}},
      {"quote",
       mt::Quote({{mt::P("a")}, {mt::P("")}}),
       {{"NORMAL_TEXT", 36, "", {"a"}}, {"NORMAL_TEXT", 36, "", {""}}}},
      // A table the Doc would give back otherwise ("__a__" comes back
      // "**a**") keeps its monospace lines; others are Docs tables
      // (doc_tables_test.cc).
      {"table the Doc cannot give back",
       mt::Table({{"__a__", "bb"}, {"1", "2222"}}),
       {{"NORMAL_TEXT", 0, "", {M + "| __a__ | bb   |"}},
        {"NORMAL_TEXT", 0, "", {M + "| ----- | ---- |"}},
        {"NORMAL_TEXT", 0, "", {M + "| 1     | 2222 |"}}}},
      // All monospace would read back as a line of code.
      {"paragraph of inline code alone", mt::Para({mt::C("ls")}), {{"NORMAL_TEXT", 0, "", {M + "ls", " "}}}},
      {"quote line of inline code alone", mt::Quote({{mt::C("a")}}), {{"NORMAL_TEXT", 36, "", {M + "a", " "}}}},
      {"two code spans: the boundary mark is not monospace",
       mt::Para({mt::C("a"), mt::C("b")}),
       {{"NORMAL_TEXT", 0, "", {M + "a", "\u200b", M + "b"}}}},
      {"heading of inline code alone", mt::Heading(1, {mt::C("x")}), {{"HEADING_1", 0, "", {M + "x"}}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shapesOf(nodesToStructural({c.node})), c.shapes);
  }
}

TEST(NodesToStructural, GroupsFollowNodes) {
  std::vector<Node> nodes = {mt::Para({mt::P("a")}), mt::Code("", "x\ny"), mt::Heading(1, {mt::P("h")})};
  auto groups = blockGroupsForNodes(nodes);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[1].size(), 2u);
  EXPECT_EQ(groups[2].size(), 1u);
  EXPECT_EQ(nodesToStructural(nodes).size(), 4u);
  // Every code line passes the reader's code test, the empty one included.
  for (const auto& e : nodesToStructural({mt::Code("", "a\n\nb")})) EXPECT_TRUE(google::isCodeParagraph(*e.Paragraph));
}

TEST(InlineRuns, Spans) {
  struct Case {
    const char* name;
    std::vector<Inline> spans;
    std::vector<std::string> runs;  // as shapeOf writes them
  } cases[] = {
      {"plain text has no style at all", {mt::P("x")}, {"x"}},
      {"nothing at all", {mt::P(""), mt::P("")}, {""}},
      {"each span its run",
       {mt::P("a "), mt::B("b"), mt::I("i"), mt::C("c"), mt::L("l", "u")},
       {"a ", "[bold]b", "[italic]i", M + "c", "[link=u]l"}},
      // What a Doc cannot hold as runs of its own: boundary marks.
      {"empty formatted spans",
       {mt::P("a"), mt::C(""), mt::B(""), mt::L("", "https://u")},
       {"a", M + "\u200b", "[bold]\u200b", "[link=https://u]\u200b"}},
      {"equal neighbours",
       {mt::B("a"), mt::B("b"), mt::P(" "), mt::B("c")},
       {"[bold]a", "\u200b", "[bold]b", " ", "[bold]c"}},
      {"equal links",
       {mt::L("a", "u"), mt::L("b", "u"), mt::L("c", "v")},
       {"[link=u]a", "\u200b", "[link=u]b", "[link=v]c"}},
      {"an empty span beside an equal one", {mt::C("x"), mt::C("")}, {M + "x", "\u200b", M + "\u200b"}},
      // Text that is only zero width spaces gets one mark more, so that it
      // is not read as a mark.
      {"zero width spaces as text",
       {mt::P("\u200b"), mt::B("\u200b\u200b"), mt::P("a\u200b")},
       {"\u200b\u200b", "[bold]\u200b\u200b\u200b", "a\u200b"}},
      {"plain neighbours are one run", {mt::B("a"), mt::P("\u200b"), mt::P("\u200b")}, {"[bold]a", "\u200b\u200b\u200b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shapeOf(detail::para(inlineRuns(c.spans), detail::normal())).runs, c.runs);
  }
}

TEST(SplitLines, KeepsTheLastPiece) {
  EXPECT_EQ(detail::splitLines(""), std::vector<std::string>{""});
  EXPECT_EQ(detail::splitLines("a\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(detail::splitCode(""), std::vector<std::string>{});
  EXPECT_EQ(detail::splitCode("\n"), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace skrib::mdconv
