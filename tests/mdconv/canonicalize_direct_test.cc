#include "mdconv/canonicalize_direct.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "base/text.h"
#include "mdconv/canonicalize.h"
#include "mdconv/canonicalize_readback.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"
#include "marker_texts.h"

namespace skrib::mdconv {
namespace {

struct Written {
  std::string text;
  size_t next = 0;
};

// The block at the first non-blank line through the fast lane, if it takes it.
std::optional<Written> direct(const std::vector<std::string_view>& lines, size_t i) {
  std::string out = "kept";  // what was there before must stay
  std::string joined;
  auto next = detail::appendPlainBlock(lines, i, out, joined);
  if (!next) {
    EXPECT_EQ("kept", out) << "a block given up on left text behind";
    return std::nullopt;
  }
  EXPECT_TRUE(out.starts_with("kept"));
  return Written{out.substr(4), *next};
}

size_t firstBlockLine(const std::vector<std::string_view>& lines) {
  size_t i = 0;
  while (i < lines.size() && IsBlank(lines[i])) ++i;
  return i;
}

// Blocks that must go the node way: each may be refused, or its plain
// form may not read back, and only the node path knows which.
TEST(AppendPlainBlockTest, GivesUpOnRefusalsAndDoubtfulMarkers) {
  constexpr const char* kCases[] = {
      "a ~~b",          "~~~ x",           "a~~~b~~",            "~~a~~~",       "~~a~~~~b~~",
      "***x***",        "see ![x](y)",     "note[^1]",           "[a][b]",       "- [ ] task",
      "```\nopen",      "####### deep",    "Title\n---",        "[a]: b",       "> > nested",
      "- a\n1. b",      "- 0\n  - 1\n    - 2\n      - 3\n        - 4\n          - 5\n            - 6\n              - 7\n                - 8\n                  - 9",  "a <b *c*> d",  "x *_a_",  "x * __b__",  "| a |\n| -:- |",
      "_a*b_",          "__a*b__",         "!<http://x>",        "<http://a)b>", "a <b <http://c>",
      "[`^x`](t)",      "[a]()",           "[a] (b)",            "[- a]()",
      "> a\n> [>]()",  "- [`x`](t)",      "# []()",            "[a](b",
      "**a",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(Quote(text));
    auto lines = markdownLines(text);
    EXPECT_FALSE(direct(lines, firstBlockLine(lines)).has_value());
  }
}

// What ordinary notes are made of takes the fast lane, written exactly as
// the node path writes it.
TEST(AppendPlainBlockTest, WritesOrdinaryBlocks) {
  struct Case {
    const char* text;
    const char* want;
  };
  constexpr Case kCases[] = {
      {"Plain words! And ~tildes~ (sometimes).", "Plain words! And ~tildes~ (sometimes)."},
      {"a __b__ _i_ `c()`\n  [t **x**](https://x.org/p?q=1) <mailto:me>",
       "a **b** *i* `c()` [t x](https://x.org/p?q=1) [mailto:me](mailto:me)"},
      {"  ##   Section 12 **bold**  ", "## Section 12 **bold**"},
      {"* one\n  - two *x*\n+ three\n\nafter", "- one\n  - two *x*\n- three"},
      {"3) a\n10. b `c`", "1. a\n1. b `c`"},
      {"- a\n    - b\n        - c\n   - d", "- a\n  - b\n    - c\n  - d"},
      {"- `a|b` x\n- c | d", "- `a|b` x\n- c | d"},
      {"> a | b\n> c", "> a | b\n> c"},
      {">quoted **b**\n  >  more", "> quoted **b**\n> more"},
      {"```go \nfunc f() {}\n\n```", "```go\nfunc f() {}\n\n```"},
      {"```\n\n```", "```\n```"},
      {"Ünïcödé — *dashes*", "Ünïcödé — *dashes*"},
      {"was ~~old **x**~~ and ~~new~~ ~", "was ~~old **x**~~ and ~~new~~ ~"},
      {"- ~~done~~\n- x", "- ~~done~~\n- x"},
      {"> ~a~~b~~", "> ~a~~b~~"},
      // A marker nothing closes is plain text, written as it stands.
      {"snake_case and `code()`", "snake_case and `code()`"},
      {"- n * 2\n- a`b", "- n * 2\n- a`b"},
      {"a < b, Vec<T> and <>", "a < b, Vec<T> and <>"},
      // Tables: padded to the widest cell, the header's width kept, the
      // alignment written back.
      {"|a|bb|\n|:-|--:|\n|ccccc| d | extra |\n|e|\nafter", "| a     | bb  |\n| ----- | --: |\n| ccccc | d   |\n| e     |     |"},
      {"Key | Value\n--- | ---\n`x|y` | é", "| Key | Value |\n| --- | ----- |\n| `x  | y`    |"},
      {"<http://a b> <x", "<http://a b> <x"},
      {"__b__ and _i_ then *", "**b** and *i* then *"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Quote(c.text));
    auto lines = markdownLines(c.text);
    auto got = direct(lines, firstBlockLine(lines));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Quote(c.want), Quote(got->text));
  }
}

// A block the fast lane wrote is one the node path reads to the same line,
// keeps, and writes the same.
void expectNodePathAgrees(const std::vector<std::string_view>& lines, size_t i, const Written& got) {
  Node node;
  std::string joined;
  auto next = detail::parseBlockInto(lines, i, node, joined);
  ASSERT_TRUE(next.has_value()) << "fast lane wrote a refused block: " << next.error().Error();
  ASSERT_EQ(*next, got.next);
  // The node path keeps the plain form only when it reads back; where the
  // shortcut cannot tell (a marker nothing closes), the parse decides, and a
  // list or quote line may be written in another style.
  std::string plain = detail::writeNode(node, {}, detail::Layout::OneLine);
  auto faithful = detail::plainFormReadsBack(node, plain) ? plain : detail::faithfulRendering(node);
  ASSERT_TRUE(faithful.has_value());
  ASSERT_EQ(Quote(*faithful), Quote(got.text));
}

struct Taken {
  bool block = false;
  bool table = false;
};

// The first block of `text`, checked against the node path when the fast
// lane takes it.
Taken takeFirstBlock(const std::string& text) {
  auto lines = markdownLines(text);
  size_t i = firstBlockLine(lines);
  if (i == lines.size()) return {};
  auto got = direct(lines, i);
  if (!got) return {};
  expectNodePathAgrees(lines, i, *got);
  return {true, i + 1 < lines.size() && isTableStart(lines[i], lines[i + 1])};
}

TEST(AppendPlainBlockTest, AgreesWithTheNodePath) {
  std::mt19937 rng(11);
  int taken = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = testing::RandomMarkerText(rng, 1 + round % 14);
    SCOPED_TRACE(Quote(text));
    taken += takeFirstBlock(text).block;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(taken, 3000);  // the generator leans on markers, yet many blocks qualify
}

// Tables of ragged rows, odd cells and every delimiter form, taken or
// refused alike by both.
TEST(AppendPlainBlockTest, TablesAgreeWithTheNodePath) {
  constexpr std::string_view kCells[] = {"", "a", " b c ", "`x`", "é文", "\u00a0", "*", "[t](u)", "--", ":", "~~s~~"};
  constexpr std::string_view kDelimiters[] = {"---", ":--", "--:", ":-:", "-", " -- ", "-:-", "::", "-x"};
  std::mt19937 rng(3);
  auto row = [&](std::string_view const* pool, size_t poolSize) {
    std::string line = rng() % 2 ? "|" : "";
    for (int c = 1 + static_cast<int>(rng() % 4); c > 0; --c) {
      line += pool[rng() % poolSize];
      if (c > 1 || rng() % 2) line += '|';
    }
    return line;
  };
  int taken = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text = row(kCells, std::size(kCells)) + "\n" + row(kDelimiters, std::size(kDelimiters));
    for (int r = static_cast<int>(rng() % 4); r > 0; --r) text += "\n" + row(kCells, std::size(kCells));
    if (rng() % 3 == 0) text += "\nafter";
    SCOPED_TRACE(Quote(text));
    taken += takeFirstBlock(text).table;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace skrib::mdconv
