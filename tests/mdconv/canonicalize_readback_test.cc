#include "mdconv/canonicalize_readback.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/text.h"
#include "mdconv/canonicalize.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"
#include "marker_texts.h"

namespace skrib::mdconv {
namespace {

// The nodes as the parser reads them, before any that no text reads back
// as is taken as its own text.
std::expected<std::vector<Node>, Unsupported> parsedAsRead(std::string_view text) {
  return detail::parseMarkdownAt(text, nullptr, nullptr, detail::Unreadable::AsParsed);
}

// The exact check the shortcut stands in for: the plain form, parsed again,
// is one node with the same content.
bool parsesBackAs(const std::string& rendered, const Node& node) {
  auto nodes = parsedAsRead(rendered);
  return nodes && nodes->size() == 1 && detail::asWritten(nodes->front()) == detail::asWritten(node);
}

// Canonicalize as it was before the shortcut: every node written in the
// first layout that parses back, found by parsing each candidate.
std::expected<std::string, Unsupported> canonicalizeByParsingBack(std::string_view text) {
  std::vector<size_t> starts;
  auto nodes = detail::parseMarkdownAt(text, &starts);
  if (!nodes) return std::unexpected(nodes.error());
  std::vector<std::string> blocks;
  for (size_t k = 0; k < nodes->size(); ++k) {
    auto block = detail::faithfulRendering((*nodes)[k]);
    if (!block) return std::unexpected(Unsupported{"ambiguous formatting", loc(static_cast<int>(starts[k]) + 1)});
    blocks.push_back(std::move(*block));
  }
  return detail::joinBlocks(std::move(blocks));
}

// Node texts whose plain form reads back as something else: one row per way
// a marker can be misread. The shortcut must not vouch for any of them.
TEST(PlainFormReadsBackTest, RefusesEveryMisreadShape) {
  constexpr const char* kCases[] = {
      "_a*b_",              // italic holding a star
      "__a*__",             // bold ending in a star
      "__*__",              // bold that is a star
      "<http://a)b>",       // link target holding ")"
      "<http://a]b>",       // link text holding "]"
      "<http://a**b>",      // link text that loses "**" when read
      "<http://a`b>",       // link text that loses a backtick
      "[`^x`](t)",          // link text read as a footnote
      "!<http://x>",        // "!" before a link reads as an image
      "a~[~b]()",           // plain runs meeting as "~~"
      "[- a]()",            // paragraph read as a list item
      "[# a]()",            // paragraph read as a heading
      "[> a]()",            // paragraph read as a quote
      "[-**--**]()",        // paragraph read as a rule
      "<http://x>]: y",     // paragraph read as a reference definition
      "[ a]()",             // paragraph with a leading space
      "# []()",             // heading with no text
      "- [`x`](t)",         // list item read as a task
      "> [>]()",            // quote read as a nested quote
      "- a\n- [ b]()",      // item with a leading space
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(Quote(text));
    auto nodes = parsedAsRead(text);
    ASSERT_TRUE(nodes.has_value()) << nodes.error().Error();
    bool misread = false;
    for (const Node& node : *nodes) {
      std::string plain = detail::writeNode(node, {}, detail::Layout::OneLine);
      if (parsesBackAs(plain, node)) continue;
      misread = true;
      EXPECT_FALSE(detail::plainFormReadsBack(node, plain)) << Quote(plain);
    }
    EXPECT_TRUE(misread) << "row shows no misreading";
  }
}

// A paragraph whose line could be a table row reads back, but is written in
// the layout it always had, which breaks around its pipes: the shortcut
// leaves it to the full check.
TEST(PlainFormReadsBackTest, LeavesRowLikeParagraphsToTheLayouts) {
  for (const char* text : {"|a\nb|", "a | b"}) {
    SCOPED_TRACE(Quote(text));
    auto nodes = parsedAsRead(text);
    ASSERT_TRUE(nodes.has_value()) << nodes.error().Error();
    ASSERT_EQ(1u, nodes->size());
    std::string plain = detail::writeNode(nodes->front(), {}, detail::Layout::OneLine);
    EXPECT_TRUE(parsesBackAs(plain, nodes->front()));
    EXPECT_FALSE(detail::plainFormReadsBack(nodes->front(), plain));
  }
}

// Ordinary notes must take the shortcut, or Canonicalize parses everything
// twice again.
TEST(PlainFormReadsBackTest, VouchesForOrdinaryBlocks) {
  constexpr const char* kCases[] = {
      "Plain words, with punctuation! And ~tildes~ (sometimes).",
      "a **b** *i* `c()` [t](https://x.org/p?q=1) <mailto:me> __u__ _v_",
      "## Section 12 **bold**",
      "- one\n  - two *x*\n- three",
      "1. a\n1. b `c`",
      "> quoted **b**\n> more",
      "```go\nfunc f() {}\n```",
      "| a | b |\n|---|---|\n| 1 |",
      "Ünïcödé text — with dashes",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(Quote(text));
    auto nodes = parsedAsRead(text);
    ASSERT_TRUE(nodes.has_value()) << nodes.error().Error();
    ASSERT_EQ(1u, nodes->size());
    EXPECT_TRUE(detail::plainFormReadsBack(nodes->front(), detail::writeNode(nodes->front(), {}, detail::Layout::OneLine)));
  }
}

// Whole files of the shapes people keep: markers that close nothing in
// changelog entries, tables, text outside ASCII.
TEST(PlainFormReadsBackTest, CanonicalizeMatchesTheParsingBackCheckOnFiles) {
  constexpr const char* kFiles[] = {
      "# Changelog\n\n## 1.2.0\n\n- Raise max_buffer to n * 2\n- Accept Vec<T> and ~1.2\n"
      "- a < b, `code()` and [#12](https://x.org/12)\n- lone * star then _under_\n- x *__b__\n"
      "- lone ` tick\n\nSee <https://x.org> and _ alone.\n",
      "# Tool\n\n| Option | Default | Notes |\n|:--|--:|:-:|\n| `--fast` | 1 | on |\n|x|\n"
      "| a | b | c | d |\n\n|a|b|\n|-|-|\n\nKey | Value\n--- | ---\nk | v\n",
      "## José and 文書 🚀\n\n- naïve *café*\n  - **Müller** → «oui»\n\n> Привет — ½\n\nEmoji ✅ \u00a0end\u3000\n",
  };
  for (const char* text : kFiles) {
    SCOPED_TRACE(Quote(text));
    auto want = canonicalizeByParsingBack(text);
    auto got = Canonicalize(text);
    ASSERT_TRUE(want.has_value()) << want.error().Error();
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(Quote(*want), Quote(*got));
  }
}

// Whatever the text, Canonicalize gives what parsing every rendering back
// gives: the same text or the same refusal.
TEST(PlainFormReadsBackTest, CanonicalizeMatchesTheParsingBackCheck) {
  std::mt19937 rng(7);
  int vouched = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text = testing::RandomMarkerText(rng, 1 + round % 14);
    SCOPED_TRACE(Quote(text));
    auto want = canonicalizeByParsingBack(text);
    auto got = Canonicalize(text);
    ASSERT_EQ(want.has_value(), got.has_value());
    if (want) {
      ASSERT_EQ(Quote(*want), Quote(*got));
    } else {
      ASSERT_EQ(want.error(), got.error());
    }
    if (auto nodes = parsedAsRead(text)) {
      for (const Node& node : *nodes) {
        std::string plain = detail::writeNode(node, {}, detail::Layout::OneLine);
        if (!detail::plainFormReadsBack(node, plain)) continue;
        ++vouched;
        ASSERT_TRUE(parsesBackAs(plain, node)) << "vouched for " << Quote(plain);
      }
    }
  }
  EXPECT_GT(vouched, 3000);  // the generator leans on markers, yet many blocks qualify
}

}  // namespace
}  // namespace skrib::mdconv
