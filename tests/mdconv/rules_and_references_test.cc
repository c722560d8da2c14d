// Front matter, horizontal rules and the reference forms of links: what
// they parse to, the canonical text they give, and what is refused.
#include <gtest/gtest.h>

#include "mdconv/canonical_properties.h"
#include "mdconv/local_lines.h"
#include "mdconv/mdconv.h"
#include "mdconv/node_builders.h"
#include "mdconv/parse.h"

namespace skrib::mdconv {
namespace {

using namespace testing;
using Nodes = std::vector<Node>;

TEST(RulesAndReferencesTest, Nodes) {
  struct Case {
    const char* name;
    std::string_view in;
    Nodes want;
  } cases[] = {
      {"rule of dashes", "---", {Rule()}},
      {"rule of stars, indented, trailing spaces", "  ***  ", {Rule()}},
      {"rule of underscores, long", "_____", {Rule()}},
      {"stars under a paragraph line end it", "Title\n***", {Para({P("Title")}), Rule()}},
      {"underscores under a paragraph line end it", "Title\n___", {Para({P("Title")}), Rule()}},
      {"dashes after a quote, a list and a heading", "> q\n---\n- a\n---\n# h\n---",
       {Quote({{P("q")}}), Rule(), List(false, {{0, {P("a")}}}), Rule(), Heading(1, {P("h")}), Rule()}},
      {"equals under a paragraph make a heading", "Title\n===", {Heading(1, {P("Title")})}},
      {"dashes under a paragraph make a level-2 heading", "Title\n---\nmore", {Heading(2, {P("Title")}), Para({P("more")})}},
      {"an underline takes every line of its paragraph", "a **b**\n  c\n   ======  ", {Heading(1, {P("a "), B("b"), P(" c")})}},
      {"long indented dashes under a joined paragraph", "a\nb\n   ------  ", {Heading(2, {P("a b")})}},
      {"dashes under the paragraph after front matter", "---\na: b\n---\nText\n---", {Heading(2, {P("Text")})}},
      {"equals and dashes standing alone stay as they were", "===\n\n---\n\n# T\n===",
       {Para({P("===")}), Rule(), Heading(1, {P("T")}), Para({P("===")})}},
      {"two dashes or equals under a paragraph stay text", "Title\n--\n\nT\n==", {Para({P("Title --")}), Para({P("T ==")})}},
      {"equals between words stay text", "a\n= = =", {Para({P("a = = =")})}},

      {"front matter", "---\ntitle: x\ndate: 2024\n---\n# Post", {Heading(1, {P("Post")})}},
      {"front matter closed by dots", "---\na: b\n...\ntext", {Para({P("text")})}},
      {"empty front matter", "---\n---\ntext", {Para({P("text")})}},
      {"front matter may hold a fence and a definition", "---\n```\n[x]: y\n---\n[x]", {Para({P("[x]")})}},
      {"never closed: a rule and a paragraph", "---\ntitle: x\nmore", {Rule(), Para({P("title: x more")})}},
      {"blank second line: rules, not front matter", "---\n\nbody\n\n---", {Rule(), Para({P("body")}), Rule()}},
      {"indented opening line is a rule", " ---\na\n\n---", {Rule(), Para({P("a")}), Rule()}},

      {"full reference", "See [the docs][d].\n\n[d]: https://d", {Para({P("See "), L("the docs", "https://d"), P(".")})}},
      {"collapsed reference", "[Home][]\n\n[home]: /h", {Para({L("Home", "/h")})}},
      {"shortcut reference, label case and spaces", "a [Some \t Label] b\n\n[some label]: /u",
       {Para({P("a "), L("Some \t Label", "/u"), P(" b")})}},
      {"definition before its use, angle target with a space", "[x]: <a b>\n\n[x]", {Para({L("x", "a b")})}},
      {"first definition wins", "[x]\n\n[x]: /one\n[X]: /two", {Para({L("x", "/one")})}},
      {"reference text loses its markers like an inline link's", "[**b** `c`][x]\n\n[x]: /u", {Para({L("b c", "/u")})}},
      {"references in headings, items and quotes", "# [a]\n\n- [a][]\n\n> [b][a]\n\n[a]: /u",
       {Heading(1, {L("a", "/u")}), List(false, {{0, {L("a", "/u")}}}), Quote({{L("b", "/u")}})}},
      {"definition directly after a list", "- [a]\n[a]: /u", {List(false, {{0, {L("a", "/u")}}})}},
      {"definition with its target on the next line", "[long label]\n\n[long label]:\n  https://l\n[b]: /b\n\n[b]",
       {Para({L("long label", "https://l")}), Para({L("b", "/b")})}},
      {"shortcut without definition stays text", "[x] and [y]\n\n[x]: /u", {Para({L("x", "/u"), P(" and [y]")})}},
      {"definition under a paragraph line is text", "intro\n[x]: y\n\n[x]", {Para({P("intro [x]: y")}), Para({P("[x]")})}},
      {"definition in code is code", "```\n[x]: /u\n```\n\n[x]", {Code("", "[x]: /u"), Para({P("[x]")})}},
      {"definition in a quote is quote text", "> [x]: /u\n\n[x]", {Quote({{P("[x]: /u")}}), Para({P("[x]")})}},
      {"inline link beside a definition", "[x](/i) [x]\n\n[x]: /d", {Para({L("x", "/i"), P(" "), L("x", "/d")})}},
      {"titles stay out of inline links", "[a](http://u \"T\") [b](/v  'x y' ) [c](/w (p)) [d](/x \"a)b\")",
       {Para({L("a", "http://u"), P(" "), L("b", "/v"), P(" "), L("c", "/w"), P(" "), L("d", "/x")})}},
      {"a target with a space and no title stays as it was", "[a](b c) [d](e \"f)", {Para({L("a", "b c"), P(" "), L("d", "e \"f")})}},
      {"titles stay out of definitions", "[x] [y] [z]\n\n[x]: /u \"Title\"\n[y]: /v 'T'\n[z]: <a b> (T)",
       {Para({L("x", "/u"), P(" "), L("y", "/v"), P(" "), L("z", "a b")})}},
      {"full reference to an undefined label is text", "see [a][b]", {Para({P("see [a][b]")})}},
      {"collapsed reference to an undefined label is text", "- [a][]", {List(false, {{0, {P("[a][]")}}})}},
      {"reference label never closed is text", "[a][b", {Para({P("[a][b")})}},
      {"undefined label beside a defined text is text", "## [a][b]\n\n[a]: /u", {Heading(2, {P("[a][b]")})}},
      {"inside undefined brackets text is read as usual", "[**a**][b] [c][d](/u)",
       {Para({P("["), B("a"), P("][b] [c]"), L("d", "/u")})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseMarkdown(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().Error();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(RulesAndReferencesTest, UnreadableTravelAsText) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string reason;
    int line;
  } cases[] = {
      {"definition with a title never closed", "[x]: /u \"Title", "reference-style link", 1},
      {"definition with more after its title", "[x]: /u 'T' more", "reference-style link", 1},
      {"definition with more after its target", "[x]: /u more", "reference-style link", 1},
      {"definition label holding a bracket", "[a] [b]: /u", "reference-style link", 1},
      {"definition with an empty angle target", "[x]: <>", "reference-style link", 1},
      {"an earlier construct is named first", "See ![i](p)\n\n[x]: /u \"t\"", "image", 1},
      {"image by reference", "See ![a][x].\n\n[x]: /u", "image", 1},
      {"badge: an image inside a reference link", "Build: [![a][i]][x]\n\n[i]: /i\n[x]: /u", "image", 1},
      {"badge with a shortcut image", "Build: [![a]][x]\n\n[x]: /u", "image", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectTravelsAsText(c.in, c.reason, c.line);
  }
}

TEST(RulesAndReferencesTest, CanonicalForm) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"every rule is written as dashes", "Intro\n***\n\n___\n\n  -----  \n", "Intro\n\n---\n\n---\n\n---\n"},
      {"front matter is no part of it", "---\ntitle: x\n---\n\n# Post\n\nText\n", "# Post\n\nText\n"},
      {"front matter alone gives the empty text", "---\ntitle: x\n---\n", ""},
      {"references are written inline, definitions left out",
       "See [docs][d], [x][] and [x].\n\n[d]: https://d\n[X]: <https://x y>\n",
       "See [docs](https://d), [x](https://x y) and [x](https://x y).\n"},
      {"a leading rule stays a rule before a later one", "---\n\nbody\n\n---\n", "---\n\nbody\n\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = CheckCanonicalProperties(c.in);
    ASSERT_TRUE(got.has_value()) << Canonicalize(c.in).error().Error();
    EXPECT_EQ(c.want, *got);
  }
}

// Changing what only the file holds changes no canonical text, so nothing
// is written into the Doc for it.
TEST(RulesAndReferencesTest, LocalOnlyLinesDoNotReachTheCanonicalText) {
  const std::string body = "# Post\n\nSee [docs][d].\n";
  auto before = Canonicalize("---\ntitle: one\n---\n\n" + body + "\n[d]: https://d\n");
  auto after = Canonicalize("---\ntitle: two\ntags: [a, b]\n---\n" + body + "\n[unused]: /x\n[d]: https://d\n");
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*before, *after);
  EXPECT_EQ(*before, "# Post\n\nSee [docs](https://d).\n");
}

// Local-only lines make no node: they lie between the nodes' lines, where a
// writer keeping the lines between nodes keeps them.
TEST(RulesAndReferencesTest, LocalOnlyLinesLieBetweenNodes) {
  const std::string text = "---\na: b\n---\n# T\n[x]: /u\n\n[x]\n\n---\n";
  std::vector<size_t> starts;
  auto nodes = detail::parseMarkdownAt(text, &starts);
  ASSERT_TRUE(nodes) << nodes.error().Error();
  EXPECT_EQ(starts, (std::vector<size_t>{3, 6, 8}));

  std::vector<std::string_view> lines = markdownLines(text);
  detail::LocalLines local = detail::localLines(lines);
  std::vector<size_t> localOnly;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (local.localOnly(i)) localOnly.push_back(i);
  }
  EXPECT_EQ(localOnly, (std::vector<size_t>{0, 1, 2, 4}));
}

}  // namespace
}  // namespace skrib::mdconv
