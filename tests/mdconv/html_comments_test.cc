// HTML comments on lines of their own stay in the local file: which lines
// they are, the canonical text without them, and the Doc text that would
// read back as one and is refused instead.
#include "mdconv/html_comments.h"

#include <gtest/gtest.h>

#include "mdconv/canonical_properties.h"
#include "mdconv/mdconv.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;

TEST(HtmlComments, LocalOnlyLinesAndCanonicalText) {
  struct Case {
    const char* name;
    std::string_view in;
    std::vector<size_t> local;
    std::string_view canonical;
  } cases[] = {
      {"one line", "<!-- note -->\n# T\n", {0}, "# T\n"},
      {"indented, trailing spaces", "# T\n\n  <!-- todo: more -->  \n\ntext\n", {2}, "# T\n\ntext\n"},
      {"over several lines with a blank one and Markdown inside",
       "a\n\n<!--\n## Old section\n\n- x\n-->\nb\n", {2, 3, 4, 5, 6}, "a\n\nb\n"},
      {"directly after a heading and a list", "# T\n<!-- x -->\n- a\n<!-- y -->\n", {1, 3}, "# T\n\n- a\n"},
      {"empty comments", "<!---->\n<!-->\n<!--->\ntext\n", {0, 1, 2}, "text\n"},
      {"the only content", "<!-- x -->\n", {0}, ""},
      {"after front matter, with a definition", "---\na: b\n---\n<!-- c -->\n[x]\n\n[x]: /u\n", {0, 1, 2, 3, 6},
       "[x](/u)\n"},
      {"closed with text after it: a paragraph", "<!-- a --> shown\n", {}, "<!-- a --> shown\n"},
      {"never closed: a paragraph", "<!-- a\n\nb\n", {}, "<!-- a\n\nb\n"},
      {"first closer has text after it", "<!-- a --> b\nc -->\n", {}, "<!-- a --> b c -->\n"},
      {"under a paragraph line it is paragraph text", "intro\n<!-- x -->\n", {}, "intro <!-- x -->\n"},
      {"inside code it is code", "```\n<!-- x -->\n```\n", {}, "```\n<!-- x -->\n```\n"},
      {"inside a quote it is quote text", "> <!-- x -->\n", {}, "> <!-- x -->\n"},
      {"in the middle of a line it is text", "a <!-- x --> b\n", {}, "a <!-- x --> b\n"},
      {"many openers and one late closer", "<!-- a\n\n<!-- b\n\nc --> d\n", {}, "<!-- a\n\n<!-- b\n\nc --> d\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocalOnlyLines(c.in), c.local);
    auto got = testing::CheckCanonicalProperties(c.in);
    ASSERT_TRUE(got.has_value()) << Canonicalize(c.in).error().Error();
    EXPECT_EQ(*got, c.canonical);
  }
}

// A comment is never content: changing, adding or removing one changes no
// canonical text, so nothing is written into the Doc for it.
TEST(HtmlComments, ChangingACommentChangesNothingInTheDoc) {
  auto before = Canonicalize("# T\n\n<!-- draft: ask Bo -->\n\ntext\n");
  auto after = Canonicalize("# T\n<!--\n  draft: asked Bo,\n  waiting\n-->\ntext\n");
  auto none = Canonicalize("# T\n\ntext\n");
  ASSERT_TRUE(before && after && none);
  EXPECT_EQ(*before, *none);
  EXPECT_EQ(*after, *none);
}

// Doc text that would read back as a comment would vanish from the file,
// with every block between its opener and its closer: it is refused at the
// opener. Doc text that reads back as itself stays.
TEST(HtmlComments, DocTextThatWouldReadAsACommentIsRefused) {
  struct Case {
    const char* name;
    std::vector<google::Paragraph> doc;
    std::string want;  // the Markdown, or the refusal
  } cases[] = {
      {"one paragraph", {tu::P("a"), tu::P("<!-- x -->")}, "Unsupported: ambiguous formatting (Doc paragraph 2)"},
      {"an opener and a later closer",
       {tu::P("<!-- a"), tu::Heading(2, "kept?"), tu::P("b -->"), tu::P("c")},
       "Unsupported: ambiguous formatting (Doc paragraph 1)"},
      {"a closer in a code line", {tu::P("x"), tu::P("<!-- a"), tu::Code("-->")},
       "Unsupported: ambiguous formatting (Doc paragraph 2)"},
      {"an opener whose first closer has text after it",
       {tu::P("<!-- a"), tu::P("b --> c"), tu::P("d -->")}, "<!-- a\n\nb --> c\n\nd -->\n"},
      {"an opener never closed", {tu::P("<!-- a"), tu::P("b")}, "<!-- a\n\nb\n"},
      {"a comment in the middle of a paragraph", {tu::P("a <!-- b -->")}, "a <!-- b -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto md = DocToMarkdown(tu::Doc(c.doc));
    EXPECT_EQ(md ? *md : md.error().Error(), c.want);
    if (md) {
      EXPECT_EQ(Canonicalize(*md), *md);
    }
  }
}

}  // namespace
}  // namespace skrib::mdconv
