#include "mdconv/render.h"

#include <gtest/gtest.h>

#include "mdconv/canonicalize.h"
#include "mdconv/mdconv.h"
#include "mdconv/node_builders.h"
#include "mdconv/parse.h"

namespace skrib::mdconv {
namespace {

using namespace testing;

TEST(RenderMarkdownTest, Layout) {
  Inline codeLink = L("c", "u");
  codeLink.code = true;
  struct Case {
    const char* name;
    std::vector<Node> in;
    std::string want;
  } cases[] = {
      {"no nodes", {}, ""},
      {"heading", {Heading(2, {P("Title")})}, "## Title\n"},
      {"paragraphs", {Para({P("a")}), Para({P("b")})}, "a\n\nb\n"},
      {"bulleted list", {List(false, {{0, {P("a")}}, {1, {P("b")}}})}, "- a\n  - b\n"},
      {"numbered list", {List(true, {{0, {P("a")}}, {0, {P("b")}}, {0, {P("c")}}})}, "1. a\n1. b\n1. c\n"},
      {"empty list item", {List(false, {{0, {P("")}}})}, "- \n"},
      {"code block", {Code("sh", "ls\n\npwd")}, "```sh\nls\n\npwd\n```\n"},
      {"empty code block", {Code("", "")}, "```\n```\n"},
      {"quote", {Quote({{P("a")}, {P("b")}})}, "> a\n> b\n"},
      {"horizontal rule", {Rule()}, "---\n"},
      {"table", {Table({{"a", "bb"}, {"1", "2222"}})}, "| a   | bb   |\n| --- | ---- |\n| 1   | 2222 |\n"},
      {"empty paragraph between", {Para({P("a")}), Para({P("")}), Para({P("b")})}, "a\n\n\n\nb\n"},
      {"empty nodes at the end vanish", {Para({P("a")}), Para({P("")})}, "a\n"},
      {"all nodes empty", {Para({P("")}), Para({P("")})}, ""},
      {"inline markers", {Para({P("a "), B("b"), P(" "), I("i"), P(" "), C("c"), P(" "), L("t", "u")})},
       "a **b** *i* `c` [t](u)\n"},
      {"one marker per span", {Para({BI("x"), P(" "), codeLink, P(" "), S("s")})}, "***x*** [c](u) ~~s~~\n"},
      {"aligned table",
       {Table({{"l", "right", "c"}, {"1", "2", "3"}}, {ColumnAlign::Left, ColumnAlign::Right, ColumnAlign::Center})},
       "| l   | right | c   |\n| :-- | ----: | :-: |\n| 1   | 2     | 3   |\n"},
      {"adjacent bold spans", {Para({B("a"), B("b")})}, "**a****b**\n"},
      {"heading with empty text", {Heading(1, {P("")})}, "# \n"},
      {"nothing escaped", {Para({P("a*b_c`d")})}, "a*b_c`d\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, renderMarkdown(c.in));
  }
}

// The places stand in for the block texts when the joined text is checked
// block by block, so a block the final trim cut into must have none: it
// would otherwise compare equal to a shorter text than its own.
TEST(JoinBlocksTest, Places) {
  constexpr size_t no = TextPlace::kNowhere;
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    std::string want;
    std::vector<std::pair<size_t, size_t>> places;  // offset, size
  } cases[] = {
      {"none", {}, "", {}},
      {"two", {"a", "bc"}, "a\n\nbc\n", {{0, 1}, {3, 2}}},
      {"empty first", {"", "a"}, "\n\na\n", {{0, 0}, {2, 1}}},
      {"last ends in a line feed", {"a", "b\n"}, "a\n\nb\n", {{0, 1}, {no, 2}}},
      {"empty last", {"a", ""}, "a\n", {{0, 1}, {no, 0}}},
      {"all trimmed", {"\n", ""}, "", {{no, 1}, {no, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<TextPlace> places;
    EXPECT_EQ(detail::joinBlocks(c.blocks, &places), c.want) << c.name;
    std::vector<std::pair<size_t, size_t>> got;
    for (const TextPlace& p : places) got.emplace_back(p.Offset, p.Size);
    EXPECT_EQ(got, c.places) << c.name;
    EXPECT_EQ(detail::joinBlocks(c.blocks), c.want) << c.name;
  }
}

TEST(RenderTableTest, Widths) {
  EXPECT_EQ("", renderTable({}));
  // "é" is two bytes, so its cell gets one space of padding less.
  EXPECT_EQ("| é  | a   |\n| --- | --- |", renderTable({{"é", "a"}}));
  // Rows with fewer cells are padded; cells past the header's width are dropped.
  EXPECT_EQ("| h   | i   |\n| --- | --- |\n| x   |     |\n| 1   | 2   |", renderTable({{"h", "i"}, {"x"}, {"1", "2", "3333"}}));
}

TEST(CanonicalizeTest, Normalises) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"\n\n  \n", ""},
      {"* a\n+ b", "- a\n- b\n"},
      {"1) x", "1. x\n"},
      {"7. a\n   \n2) b", "1. a\n\n1. b\n"},
      {"Title\n\n\n\nText", "Title\n\nText\n"},
      {"<mailto:team>", "[mailto:team](mailto:team)\n"},
      {"__b__", "**b**\n"},
      {"_i_", "*i*\n"},
      {"  wrapped\nparagraph  text\n", "wrapped paragraph  text\n"},
      {">quoted\n>   lines", "> quoted\n> lines\n"},
      {" - a\n - b", "  - a\n  - b\n"},
      {"|a|b|\n|-|-|\n|long cell|x|", "| a         | b   |\n| --------- | --- |\n| long cell | x   |\n"},
      {"```go\n  x := 1\r\n```\r\n", "```go\n  x := 1\n```\n"},
      {"#  Spaced   heading  ", "# Spaced   heading\n"},
      {"a ~~gone~~ and ***loud***", "a ~~gone~~ and ***loud***\n"},
      {"|a|b|c|\n|:-|-:|:-:|\n|long cell|x|y|",
       "| a         | b   | c   |\n| --------- | --: | :-: |\n| long cell | x   | y   |\n"},
      {"a|b\n-|:-", "| a   | b   |\n| --- | --- |\n"},
      {"__a__|b\n-|:-", "| __a__ | b   |\n| ----- | :-- |\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = Canonicalize(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(CanonicalizeTest, RefusalIsTheParsersRefusal) {
  auto got = Canonicalize("text\n\n- [x] done \xff\n");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ((Unsupported{"invalid UTF-8", "file line 3"}), got.error());
}

// Texts whose plain canonical layout would read back as something else. Each
// keeps a layout that reads back as the same nodes, and is its own canonical
// form.
TEST(CanonicalizeTest, LayoutsThatReadBack) {
  struct Case {
    const char* name;
    std::string_view in, want;
  } cases[] = {
      {"a lone star before an underscore italic", "5 * 3 = 15, see _notes_", "5 * 3 = 15, see _notes_\n"},
      {"italic starting with a space would become a list item", "_ x_ y", "_ x_ y\n"},
      {"italic holding a star", "_a*b_", "_a*b_\n"},
      {"bold ending in a star", "__a*__", "__a*__\n"},
      {"each span its own marker", "*a_b* _c*d_", "*a_b* _c*d_\n"},
      {"italic star would become a rule", "_*_", "_*_\n"},
      {"joined lines would start a numbered item", "1.\nx", "1.\nx\n"},
      {"joined lines would start a bulleted item", "-\nx", "-\nx\n"},
      {"joined lines would start a heading", "##\nx", "##\nx\n"},
      {"joined lines would form a table row", "a\n|b", "a\n|b\n"},
      {"joined lines would form a table row further in", "x y\n|b >", "x y\n|b >\n"},
      {"pipes on lines of their own", "|\n|\n|", "|\n|\n|\n"},
      // A line holding "|" is a table only above a delimiter row, but
      // paragraphs keep the layout they had before that: no line like a row.
      {"paragraph holding a spaced pipe", "a | b", "a\n| b\n"},
      {"paragraph holding a code span with pipes", "Run `ls | wc -l` here", "Run `ls\n|\nwc -l` here\n"},
      {"paragraph of row-like lines", "| a |\n| b |", "|\na\n|\n|\nb\n|\n"},
      {"pipe no layout keeps off a row-like line", "use `a|b` here", "use `a|b` here\n"},
      {"list item holding a pipe", "* `data` {string|Buffer}\n* x", "- `data` {string|Buffer}\n- x\n"},
      {"first quote line holding a pipe", "> a | b", "> a | b\n"},
      {"joined lines would form a reference definition", "[a\n]: b", "[a\n]: b\n"},
      {"link text after an exclamation mark", "!<http://x>", "!<http://x>\n"},
      {"angle link holding a backtick", "<http://a`b>", "<http://a`b>\n"},
      {"angle link followed by a definition-like text", "<http://x> ]: y", "<http://x> ]: y\n"},
      {"link text that strips to a pair", "[*__*](u)", "[](u)\n"},
      {"empty link target between plain text", "see [plain](). And [](u)", "see plain. And [](u)\n"},
      {"list item chooses per line", "- _a*b_\n- _c_", "- _a*b_\n- *c*\n"},
      {"quote line chooses per line", "> _a*b_\n> *c*", "> _a*b_\n> *c*\n"},
      {"heading", "# _a*b_", "# _a*b_\n"},
      {"carriage returns before a line feed end the line", "```\nx\r\r\n```", "```\nx\n```\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Canonicalize(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.want, *got);
    auto again = Canonicalize(*got);
    ASSERT_TRUE(again.has_value()) << again.error().Error();
    EXPECT_EQ(*got, *again);
  }
}

// A tab-indented "-" followed by several spaces is paragraph text that no
// layout can keep from reading as a list item.
// A block that no layout writes so that it reads back as itself travels as
// its own text, as written.
TEST(CanonicalizeTest, TextWithNoFaithfulLayoutTravelsAsText) {
  struct Case {
    std::string_view in, raw;
  } cases[] = {
      {"intro\n\n\t-   a\n", "\t-   a"},
      {"> a\n\n\t-   b\nc\n", "\t-   b\nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = Canonicalize(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.in, *got);
    auto nodes = parseMarkdown(c.in);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_EQ(NodeKind::Raw, nodes->back().kind);
    EXPECT_EQ(c.raw, nodes->back().codeText);
  }
  // Where a link definition, which the canonical text leaves out, made the
  // block what it is, its own lines would read as another block there: the
  // text stays refused.
  auto got = Canonicalize("- [a][] x\n\n[a]: https://w/V8_\\(x\\)\n");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ((Unsupported{"ambiguous formatting", "file line 1"}), got.error());
}

TEST(RenderNodeTest, FallsBackToThePlainFormWhenNothingReadsBack) {
  struct Case {
    const char* name;
    Node node;
    std::string want;
  } cases[] = {
      {"paragraph that is a rule", Para({P("---")}), "---"},
      {"empty heading", Heading(1, {P("")}), "# "},
      {"bold and italic starting with a space", Para({BI(" x")}), "*** x***"},
      {"strikethrough holding its marker", Para({S("a~~b")}), "~~a~~b~~"},
      {"italic holding both markers", Para({I("a*b_c")}), "*a*b_c*"},
      {"code line opening a fence", Code("", "a\n```\nb"), "```\na\n```\nb\n```"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(detail::faithfulRendering(c.node).has_value());
    EXPECT_EQ(c.want, renderNode(c.node));
  }
}

}  // namespace
}  // namespace skrib::mdconv
