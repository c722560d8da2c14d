#include "mdconv/parse.h"

#include <gtest/gtest.h>

#include "mdconv/node_builders.h"

namespace skrib::mdconv {
namespace {

using namespace testing;
using Nodes = std::vector<Node>;

TEST(ParseMarkdownTest, Nodes) {
  struct Case {
    const char* name;
    std::string_view in;
    Nodes want;
  } cases[] = {
      {"empty text", "", {}},
      {"blank lines only", "\n  \n\t\n\u00a0\n", {}},
      {"paragraph lines joined and trimmed", "line one\n  line two  \n", {Para({P("line one line two")})}},
      {"zero width space is not white space", "\u200b\n", {Para({P("\u200b")})}},
      {"heading levels", "# One\n###### Six  \n", {Heading(1, {P("One")}), Heading(6, {P("Six")})}},
      {"heading text is inline-parsed", "## a *b*", {Heading(2, {P("a "), I("b")})}},
      {"lone hash is a paragraph", "# ", {Para({P("#")})}},
      {"hash without space is a paragraph", "#tag", {Para({P("#tag")})}},
      {"hash and tab is a paragraph", "#\tx", {Para({P("#\tx")})}},
      {"seven hashes inside a paragraph are text", "intro\n####### x", {Para({P("intro ####### x")})}},
      {"reference definition inside a paragraph is text", "intro\n[x]: y", {Para({P("intro [x]: y")})}},
      {"code block keeps lines byte for byte", "```sh\n\tls  \n\n```\n",
       {Code("sh", "\tls  \n")}},
      {"empty code block", "```\n```", {Code("", "")}},
      {"language may hold spaces; closing fence text ignored", "```` my lang \nx\n   ```` tail\nafter",
       {Code("` my lang", "x"), Para({P("after")})}},
      {"opening fence ends a paragraph", "text\n```\ncode\n```", {Para({P("text")}), Code("", "code")}},
      {"quote", "> a\n>b\n>\n", {Quote({{P("a")}, {P("b")}, {P("")}})}},
      {"quote has no lazy continuation", "> a\nb", {Quote({{P("a")}}), Para({P("b")})}},
      {"quote ends a paragraph", "a\n> b", {Para({P("a")}), Quote({{P("b")}})}},
      {"bulleted list with nesting", "- a\n  - b\n* c\n+ d",
       {List(false, {{0, {P("a")}}, {1, {P("b")}}, {0, {P("c")}}, {0, {P("d")}}})}},
      {"one space of indent is level one", " - a", {List(false, {{1, {P("a")}}})}},
      {"deeper levels and back", "- a\n  - b\n    - c\n      - d\n   - e\n- f",
       {List(false, {{0, {P("a")}}, {1, {P("b")}}, {2, {P("c")}}, {3, {P("d")}}, {2, {P("e")}}, {0, {P("f")}}})}},
      {"numbered levels by the indent of their marker", "1. a\n   1. b\n      1. c",
       {List(true, {{0, {P("a")}}, {1, {P("b")}}, {2, {P("c")}}})}},
      {"numbered list, number not kept", "3. a\n1) b\n  10. c",
       {List(true, {{0, {P("a")}}, {0, {P("b")}}, {1, {P("c")}}})}},
      {"blank line splits a list", "- a\n\n- b", {List(false, {{0, {P("a")}}}), List(false, {{0, {P("b")}}})}},
      {"line without marker ends a list", "- a\ncontinued", {List(false, {{0, {P("a")}}}), Para({P("continued")})}},
      {"empty items", "- \n\n1. ", {List(false, {{0, {P("")}}}), List(true, {{0, {P("")}}})}},
      {"spaced dashes are an item", "- - -", {List(false, {{0, {P("- -")}}})}},
      {"tab-indented marker is text", "\t- a", {Para({P("- a")})}},
      {"list marker ends a paragraph", "a\n- b", {Para({P("a")}), List(false, {{0, {P("b")}}})}},
      {"table", "| a | b |\n|---|---|\n| 1 | 2 |\n|3|\n| 4 | 5 | 6 |\nafter",
       {Table({{"a", "b"}, {"1", "2"}, {"3", ""}, {"4", "5"}}), Para({P("after")})}},
      {"table without outer pipes, delimiter of any width", "a | b\n-|--\n", {Table({{"a", "b"}})}},
      {"delimiter cell count is not compared", "|a|\n|-|-|-|\n|1|2|", {Table({{"a"}, {"1"}})}},
      {"table cells are not inline-parsed", "x | y\n--- | ---\n![i](p) | ~~s~~",
       {Table({{"x", "y"}, {"![i](p)", "~~s~~"}})}},
      {"non-row line ends a table", "a|b\n-|-\nc\n", {Table({{"a", "b"}}), Para({P("c")})}},
      {"table row ends a paragraph", "text\n| a | b |\n|--|--|", {Para({P("text")}), Table({{"a", "b"}})}},
      {"lone row is text", "a | b", {Para({P("a | b")})}},
      {"row after a blank line is text", "x\n\n| a |", {Para({P("x")}), Para({P("| a |")})}},
      {"header without delimiter row is text", "| a |\n| b |", {Para({P("| a | | b |")})}},
      {"row-like lines inside a paragraph", "text\na | b\nc |\n|-|", {Para({P("text a | b c | |-|")})}},
      {"table header under paragraph lines holding pipes", "a | b\nc | d\n|-|-|",
       {Para({P("a | b")}), Table({{"c", "d"}})}},
      {"pipe in a list item", "- `data` {string|Buffer}\n- b | c",
       {List(false, {{0, {C("data"), P(" {string|Buffer}")}}, {0, {P("b | c")}}})}},
      {"pipe in the first quote line", "> a | b\n> c", {Quote({{P("a | b")}, {P("c")}})}},
      {"delimiter row alone is text", "|---|", {Para({P("|---|")})}},
      // A cell that reads back otherwise ("__l__" as "**l**") keeps the
      // table in monospace lines, which say its left alignment.
      {"aligned columns", "| __l__ | r | c | n |\n|:--|--:|:-:|---|\n| 1 | 2 | 3 | 4 |",
       {Table({{"__l__", "r", "c", "n"}, {"1", "2", "3", "4"}},
              {ColumnAlign::Left, ColumnAlign::Right, ColumnAlign::Center, ColumnAlign::None})}},
      {"a Docs table's left-aligned column is unaligned, as it reads back", "| l | r |\n|:--|--:|",
       {Table({{"l", "r"}}, {ColumnAlign::None, ColumnAlign::Right})}},
      {"alignment past the header's width is dropped, missing cells are none", "a | b | c\n:-|-:\n",
       {Table({{"a", "b", "c"}}, {ColumnAlign::None, ColumnAlign::Right, ColumnAlign::None})}},
      {"alignment only past the header is no alignment", "a | b\n-|-|:-\n", {Table({{"a", "b"}})}},
      {"strikethrough in a quote line", "> a\n> ~~b~~", {Quote({{P("a")}, {S("b")}})}},
      {"bold italic in a heading", "# ***Warning***", {Heading(1, {BI("Warning")})}},
      {"CR LF parses like LF", "# T\r\n\r\na\r\nb\r\n", {Heading(1, {P("T")}), Para({P("a b")})}},
      {"lone CR stays in a code line", "```\na\rb\r\r\n```", {Code("", "a\rb")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseMarkdown(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.want, *got);
  }
}

// The constructs the dialect cannot read, named as the strict parser (the
// one that checks what a Doc holds) refuses them. In a file they travel as
// their own text (raw_text_test.cc); invalid UTF-8 is refused either way.
std::expected<std::vector<Node>, Unsupported> strictParse(std::string_view text) {
  return detail::parseMarkdownAt(text, nullptr, nullptr, detail::Unreadable::Refused);
}

TEST(ParseMarkdownTest, Refusals) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string reason;
    int line;
  } cases[] = {
      {"unterminated fence", "```\ncode", "unterminated code fence", 3},
      {"unterminated fence, final line feed", "```\ncode\n", "unterminated code fence", 4},
      {"tilde fence", "~~~\ncode\n~~~", "run of three or more tildes", 1},
      {"tilde fence under a paragraph line", "Example:\n~~~\ncode\n~~~", "run of three or more tildes", 2},
      {"unclosed strikethrough", "a\n~~b", "unclosed strikethrough", 2},
      {"footnote definition reaches the inline parser", "[^1]: note", "footnote", 1},
      {"seven hashes", "####### x", "heading deeper than H6 (H7)", 1},
      {"nine hashes alone", "#########", "heading deeper than H6 (H9)", 1},
      {"colon inside a delimiter cell", "| a | b |\n|-:-|--|", "colon inside a table delimiter cell", 2},
      {"two colons at one end", "| a | b |\n|--|::-|", "colon inside a table delimiter cell", 2},
      {"colon inside a cell past the header's width", "| a |\n|--|-:-|", "colon inside a table delimiter cell", 2},
      {"nested quote", "> a\n>> b", "nested blockquote", 2},
      {"nested quote with space", "> a\n> > b", "nested blockquote", 2},
      {"task list", "- [ ] x", "task list", 1},
      {"done task, later item", "* a\n* [X] done", "task list", 2},
      {"tenth level", "- 0\n  - 1\n    - 2\n      - 3\n        - 4\n          - 5\n            - 6\n"
       "              - 7\n                - 8\n                  - 9",
       "list nesting deeper than 9 levels", 10},
      {"bullet under a number three levels in", "1. a\n  1. b\n    - c", "mixed ordered and unordered list nesting", 3},
      {"bullet in numbered list", "1. a\n  - b", "mixed ordered and unordered list nesting", 2},
      {"number in bulleted list", "- a\n1. b", "mixed ordered and unordered list nesting", 2},
      {"image in a heading", "# ![x](y)", "image", 1},
      {"footnote in a list item", "- a\n- b[^1]", "footnote", 2},
      {"invalid UTF-8", "ok\r\nstill ok\nbad \xff here\n", "invalid UTF-8", 3},
      {"invalid UTF-8 is checked before anything else", "---\n\xc3", "invalid UTF-8", 2},
      {"truncated sequence at the end", "caf\xc3", "invalid UTF-8", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = strictParse(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ((Unsupported{c.reason, loc(c.line)}), got.error());
  }
}

// A refusal inside a paragraph names the line where the refused text stands,
// not the paragraph's first or last line.
TEST(ParseMarkdownTest, ParagraphRefusalNamesItsOwnLine) {
  struct Case {
    std::string_view in;
    int line;
  } cases[] = {
      {"first ![x](y)\nsecond\nthird", 1},
      {"first\nsecond ![x](y)\nthird", 2},
      {"first\nsecond\n  ![x](y) third", 3},
      {"intro\n\nfirst\nsecond\n~~x", 5},
      {"a\r\nb\r\n[^1]", 3},
      // The opening marker stands on the first line.
      {"see ~~a\nb", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = strictParse(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(loc(c.line), got.error().Location);
  }
}

TEST(LineTestsTest, IsHR) {
  for (std::string_view s : {"---", "***", "___", "-----"}) EXPECT_TRUE(isHR(s)) << s;
  for (std::string_view s : {"--", "- - -", "-*-", "--a", "==="}) EXPECT_FALSE(isHR(s)) << s;
}

TEST(LineTestsTest, IsRefLinkDef) {
  for (std::string_view s : {"[x]: t", "[label]:t"}) EXPECT_TRUE(isRefLinkDef(s)) << s;
  for (std::string_view s : {"[^1]: t", "[]: t", "[x]:", "[x]:  \t", "x]: t", "[x] : t"}) {
    EXPECT_FALSE(isRefLinkDef(s)) << s;
  }
}

TEST(LineTestsTest, IsTableRow) {
  for (std::string_view s : {"a | b", "| a |", "|a|", "  |a|  ", "|||", "a|b|"}) EXPECT_TRUE(isTableRow(s)) << s;
  for (std::string_view s : {"|a", "a|", "|", "||", "plain"}) EXPECT_FALSE(isTableRow(s)) << s;
}

TEST(LineTestsTest, SplitTableCells) {
  using Cells = std::vector<std::string>;
  EXPECT_EQ((Cells{"a", "b"}), splitTableCells(" | a |  b | "));
  EXPECT_EQ((Cells{"a", "", "b"}), splitTableCells("a||b"));
  // A pipe in backticks cuts too; one after a backslash is the cell's own,
  // as at the row's end.
  EXPECT_EQ((Cells{"`x", "y`", "a\\|b"}), splitTableCells("|`x|y`|a\\|b|"));
  EXPECT_EQ((Cells{"a", "b\\|"}), splitTableCells("| a | b\\|"));
}

TEST(LineTestsTest, IsDelimiterRow) {
  struct Case {
    std::string_view in;
    bool isDelimiter, hasColon;
  } cases[] = {
      {"|---|---|", true, false}, {"- | --", true, false},  {"|:--|--:|", true, true}, {"|---|   |", false, false},
      {"|:|", false, false},      {"|-x-|", false, false}, {"", false, false},
      {" | --- | :-: | ", true, true}, {"|:-|x|", false, false}, {"|--||", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    DelimiterRow got = isDelimiterRow(c.in);
    EXPECT_EQ(c.isDelimiter, got.isDelimiter);
    EXPECT_EQ(c.hasColon, got.hasColon);
  }
}

TEST(LineTestsTest, ListMarkerAndContent) {
  struct Case {
    std::string_view line;
    MarkerKind kind;
    int indent;
    std::string_view content;
  } cases[] = {
      {"- a", MarkerKind::Bulleted, 0, "a"},       {"  *   b  ", MarkerKind::Bulleted, 2, "b"},
      {"+ ", MarkerKind::Bulleted, 0, ""},         {"12. x", MarkerKind::Numbered, 0, "x"},
      {"    3) y", MarkerKind::Numbered, 4, "y"}, {"1. ", MarkerKind::Numbered, 0, ""},
      {"-a", MarkerKind::None, 0, ""},             {"1.x", MarkerKind::None, 0, ""},
      {"a. x", MarkerKind::None, 0, ""},           {"	- x", MarkerKind::None, 0, ""},
      {"-", MarkerKind::None, 0, ""},              {"", MarkerKind::None, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ListMarker got = listMarker(c.line);
    EXPECT_EQ(c.kind, got.kind);
    if (got.kind == MarkerKind::None) continue;
    EXPECT_EQ(c.indent, got.indent);
    EXPECT_EQ(c.content, listContent(c.line, got.kind, got.indent));
  }
}

// The levels of a list's items from their indents, item after item.
TEST(LineTestsTest, ListLevels) {
  struct Case {
    const char* name;
    std::vector<int> indents;
    std::vector<int> levels;
  } cases[] = {
      {"no indent is level 0, one or two spaces level 1", {0, 1, 2, 0, 2}, {0, 1, 1, 0, 1}},
      {"one or two spaces are level 1 whatever comes above", {2, 1, 0, 1}, {1, 1, 0, 1}},
      {"a deeper indent opens the next level", {0, 2, 4, 6, 8}, {0, 1, 2, 3, 4}},
      {"any deeper indent opens one level only", {0, 3, 7, 20}, {0, 1, 2, 3}},
      {"an open level's indent returns to it", {0, 2, 4, 6, 4, 6, 2}, {0, 1, 2, 3, 2, 3, 1}},
      {"an indent between open levels is the level after the shallower",
       {0, 2, 6, 4, 5},
       {0, 1, 2, 2, 3}},
      {"returning closes the deeper levels", {0, 2, 4, 8, 3, 8}, {0, 1, 2, 3, 2, 3}},
      {"first item indented three or more is level 0", {4, 6, 4}, {0, 1, 0}},
      {"nine levels and one more", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListLevels levels;
    std::vector<int> got;
    for (int indent : c.indents) got.push_back(levels.levelOf(indent));
    EXPECT_EQ(c.levels, got);
  }
}

TEST(LineTestsTest, IsTaskItem) {
  for (std::string_view s : {"[ ] a", "[x]", "[X] done"}) EXPECT_TRUE(isTaskItem(s)) << s;
  for (std::string_view s : {"[y] a", "[ x]", "x [ ]"}) EXPECT_FALSE(isTaskItem(s)) << s;
}

TEST(LineTestsTest, NormalizeRow) {
  using Cells = std::vector<std::string>;
  EXPECT_EQ((Cells{"a", "b"}), normalizeRow({"a", "b", "c"}, 2));
  EXPECT_EQ((Cells{"a", "", ""}), normalizeRow({"a"}, 3));
}

TEST(ParseMarkdownTest, StartLinesOfNodes) {
  std::vector<size_t> starts;
  auto nodes = detail::parseMarkdownAt("\n# h\n\npara\ncont\n- a\n- b\n\n```\nx\n```\n> q\n", &starts);
  ASSERT_TRUE(nodes.has_value());
  EXPECT_EQ((std::vector<size_t>{1, 3, 5, 8, 11}), starts);
}

// One node reused for block after block must hold exactly what a fresh node
// would: nothing left over from a longer list, a link, a bold flag or a
// field of another kind.
TEST(ParseMarkdownTest, BlocksParsedIntoOneReusedNode) {
  const std::string text =
      "[a](u) **b** *c* `d` e\n\n"
      "plain\nand more\n\n"
      "- x [l](t)\n  - **y**\n- z\n\n"
      "- one\n\n"
      "```go\ncode\n```\n\n"
      "> q *i*\n> r\n\n"
      "> s\n\n"
      "| h | k |\n|---|---|\n| 1 | 2 |\n\n"
      "## Title `c`\n\n"
      "1. n\n\n"
      "<http://x> y\n";
  auto fresh = parseMarkdown(text);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().Error();
  auto lines = detail::validLines(text);
  ASSERT_TRUE(lines.has_value());
  Node node;
  std::string joinBuffer;
  size_t k = 0;
  for (size_t i = 0; i < lines->size();) {
    if ((*lines)[i].empty()) {
      ++i;
      continue;
    }
    auto next = detail::parseBlockInto(*lines, i, node, joinBuffer);
    ASSERT_TRUE(next.has_value()) << next.error().Error();
    ASSERT_LT(k, fresh->size());
    EXPECT_EQ((*fresh)[k], node) << "block " << k;
    ++k;
    i = *next;
  }
  EXPECT_EQ(fresh->size(), k);
}

}  // namespace
}  // namespace skrib::mdconv
