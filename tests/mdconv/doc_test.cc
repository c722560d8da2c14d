#include "mdconv/doc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "blocks/blocks.h"
#include "mdconv/mdconv.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;
using google::Document;
using google::Paragraph;

// The Markdown of a Doc, or its refusal's message.
std::string markdownOf(const Document& doc) {
  auto md = DocToMarkdown(doc);
  return md ? *md : md.error().Error();
}

Paragraph styled(Paragraph p, void (*change)(google::TextStyle&)) {
  change(*p.Elements[0].TextRun->TextStyle);
  return p;
}

Paragraph withoutStyle(Paragraph p) {
  for (auto& e : p.Elements) e.TextRun->TextStyle.reset();
  return p;
}

// The paragraph with an element holding only `marker` in front.
template <class Marker>
Paragraph withElement(Paragraph p, std::optional<Marker> google::ParagraphElement::*marker) {
  p.Elements.insert(p.Elements.begin(), google::ParagraphElement{});
  (p.Elements.front().*marker).emplace();
  return p;
}

google::StructuralElement tocEl() {
  google::StructuralElement e;
  e.TOC.emplace();
  e.EndIndex = 3;
  return e;
}

Document withLists(Document doc) {
  auto levels = [](const char* glyphType) {
    google::List list;
    list.ListProperties.emplace().NestingLevels.resize(9);
    for (auto& level : list.ListProperties->NestingLevels) level.GlyphType = glyphType;
    return list;
  };
  doc.Lists["num"] = levels("DECIMAL");
  doc.Lists["bul"] = levels("GLYPH_TYPE_UNSPECIFIED");
  doc.Lists["none"] = levels("");
  doc.Lists["emptylevels"].ListProperties.emplace();
  return doc;
}

TEST(DocToMarkdown, Paragraphs) {
  struct Case {
    const char* name;
    Document doc;
    const char* markdown;
  } cases[] = {
      {"absent body", Document{}, ""},
      {"only the section break", tu::Doc({}), ""},
      {"one empty paragraph", tu::Doc({tu::Empty()}), ""},
      // A blank paragraph has no Markdown block: the text stays canonical.
      {"blank paragraphs between and around",
       tu::Doc({tu::Empty(), tu::P("a"), tu::Empty(), tu::P(" \v "), tu::P("b"), tu::Empty()}), "a\n\nb\n"},
      {"heading", tu::Doc({tu::Heading(2, "Title")}), "## Title\n"},
      {"title style is a paragraph", tu::Doc({tu::Para({tu::R("Title")}, "TITLE")}), "Title\n"},
      {"empty heading has no block", tu::Doc({tu::P("a"), tu::Heading(1, ""), tu::P("b")}), "a\n\nb\n"},
      {"spaces around the text", tu::Doc({tu::Para({tu::R("  a "), tu::R("b", tu::Bold()), tu::R(" \v")})}),
       "a **b**\n"},
      {"spaces inside formatting stay", tu::Doc({tu::Para({tu::R(" x ", tu::Bold())})}), "** x **\n"},
      {"soft break inside", tu::Doc({tu::P("a\vb")}), "a\vb\n"},
      {"bold and italic is bold",
       tu::Doc({styled(tu::Para({tu::R("x", tu::Bold())}), [](auto& s) { s.Italic = true; })}), "**x**\n"},
      {"a bold link is a plain link",
       tu::Doc({styled(tu::Para({tu::R("x", tu::LinkTo("https://a"))}), [](auto& s) { s.Bold = true; })}),
       "[x](https://a)\n"},
      {"an empty link is plain", tu::Doc({tu::Para({tu::R("x", tu::LinkTo(""))})}), "x\n"},
      {"adjacent bold runs", tu::Doc({tu::Para({tu::R("a", tu::Bold()), tu::R("b", tu::Bold())})}), "**a****b**\n"},
      {"inline code", tu::Doc({tu::Para({tu::R("run "), tu::R("ls", tu::Mono())})}), "run `ls`\n"},
      {"boundary marks",
       tu::Doc({tu::Para({tu::R("a", tu::Bold()), tu::R("\u200b"), tu::R("b", tu::Bold()), tu::R(" "),
                          tu::R("\u200b", tu::Mono()), tu::R(" "), tu::R("\u200b", tu::LinkTo("https://u"))})}),
       "**a****b** `` [](https://u)\n"},
      {"a boundary mark alone is a blank paragraph", tu::Doc({tu::P("a"), tu::P("\u200b"), tu::P("b")}), "a\n\nb\n"},
      {"a zero width space among text is text", tu::Doc({tu::P("a\u200b")}), "a\u200b\n"},
      {"a run of marks holds one zero width space fewer",
       tu::Doc({tu::P("\u200b\u200b"), tu::Para({tu::R("a", tu::Bold()), tu::R("\u200b\u200b"), tu::R("b", tu::Bold()),
                                             tu::R(" "), tu::R("\u200b\u200b\u200b", tu::Mono())})}),
       "\u200b\n\n**a**\u200b**b** `\u200b\u200b`\n"},
      {"inline code alone, with a trailing plain space", tu::Doc({tu::Para({tu::R("ls", tu::Mono()), tu::R(" ")})}),
       "`ls`\n"},
      {"a run without style", tu::Doc({withoutStyle(tu::P("x"))}), "x\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownOf(c.doc), c.markdown);
  }
}

TEST(DocToMarkdown, ListsCodeQuotes) {
  struct Case {
    const char* name;
    Document doc;
    const char* markdown;
  } cases[] = {
      {"numbered by the first level's glyph type",
       withLists(tu::Doc({tu::Item("num", 0, "a"), tu::Item("num", 1, "b"), tu::Item("num", 0, "c")})),
       "1. a\n  1. b\n1. c\n"},
      {"unspecified glyph type", withLists(tu::Doc({tu::Item("bul", 0, "a")})), "- a\n"},
      {"empty glyph type", withLists(tu::Doc({tu::Item("none", 0, "a")})), "- a\n"},
      {"no nesting levels", withLists(tu::Doc({tu::Item("emptylevels", 0, "a")})), "- a\n"},
      {"list missing from the lists", withLists(tu::Doc({tu::Item("gone", 0, "a")})), "- a\n"},
      {"list markers", tu::Doc({tu::Item("__skrib_ordered__", 0, "a"), tu::Item("__skrib_bullet__", 0, "b")}),
       "1. a\n\n- b\n"},
      {"two lists side by side", withLists(tu::Doc({tu::Item("bul", 0, "a"), tu::Item("none", 0, "b")})),
       "- a\n\n- b\n"},
      {"empty list item", withLists(tu::Doc({tu::Item("bul", 0, "")})), "- \n"},
      {"the list's own indent is no quote", withLists(tu::Doc({tu::Indented(tu::Item("bul", 0, "a"), 36)})), "- a\n"},
      {"code with a language", tu::Doc({tu::Code("\u200b\u200blang:sh"), tu::Code("ls")}), "```sh\nls\n```\n"},
      {"code with an empty line", tu::Doc({tu::Code("a"), tu::Code(""), tu::Code("b")}), "```\na\n\nb\n```\n"},
      {"an unstyled empty paragraph splits code", tu::Doc({tu::Code("a"), tu::Empty(), tu::Code("b")}),
       "```\na\n```\n\n```\nb\n```\n"},
      {"an empty language", tu::Doc({tu::Code("\u200b\u200blang:"), tu::Code("| a |"), tu::Code("| - |")}),
       "```\n| a |\n| - |\n```\n"},
      {"a newline in another font", tu::Doc({tu::Para({tu::R("x", tu::Mono())}, "NORMAL_TEXT", tu::Bold())}),
       "```\nx\n```\n"},
      {"table",
       tu::Doc({tu::Code("| a   | bb   |"), tu::Code("| --- | ---- |"), tu::Code("| 1   | 2222 |"), tu::Empty()}),
       "| a   | bb   |\n| --- | ---- |\n| 1   | 2222 |\n"},
      {"table lines and more are code",
       tu::Doc({tu::Code("| a   | bb   |"), tu::Code("| --- | ---- |"), tu::Code("| 1   | 2222 |"), tu::Code("x")}),
       "```\n| a   | bb   |\n| --- | ---- |\n| 1   | 2222 |\nx\n```\n"},
      {"an aligned table is code", tu::Doc({tu::Code("| a |"), tu::Code("|:--|")}), "```\n| a |\n|:--|\n```\n"},
      {"quote", tu::Doc({tu::QuoteLine("a"), tu::Indented(tu::P("b"), 18), tu::Indented(tu::Empty())}),
       "> a\n> b\n> \n"},
      {"indented code is code", tu::Doc({tu::Indented(tu::Code("x"))}), "```\nx\n```\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownOf(c.doc), c.markdown);
  }
}

TEST(DocToMarkdown, Refusals) {
  Paragraph image = withElement(tu::P("a"), &google::ParagraphElement::InlineObject);
  Paragraph rule = withElement(tu::Empty(), &google::ParagraphElement::HorizontalRule);
  struct Case {
    const char* name;
    Document doc;
    const char* error;
  } cases[] = {
      {"image", tu::Doc({tu::P("a"), image}), "Unsupported: image (Doc paragraph 2)"},
      {"strikethrough", tu::Doc({styled(tu::P("a"), [](auto& s) { s.Strikethrough = true; })}),
       "Unsupported: strikethrough (Doc paragraph 1)"},
      {"highlight", tu::Doc({styled(tu::P("a"), [](auto& s) { s.BackgroundColor.emplace().Color.emplace(); })}),
       "Unsupported: highlighted text (Doc paragraph 1)"},
      {"a background without a colour is no highlight",
       tu::Doc({styled(tu::P("a"), [](auto& s) { s.BackgroundColor.emplace(); })}), "a"},
      {"struck final newline of an empty paragraph",
       tu::Doc({styled(tu::Empty(), [](auto& s) { s.Strikethrough = true; })}),
       "Unsupported: strikethrough (Doc paragraph 1)"},
      {"highlight in a list carries the list's group",
       tu::Doc({tu::P("a"), tu::Item("L", 0, "b"),
                styled(tu::Item("L", 0, "c"), [](auto& s) { s.BackgroundColor.emplace().Color.emplace(); })}),
       "Unsupported: highlighted text (Doc paragraph 2)"},
      {"struck code is code", tu::Doc({styled(tu::Code("x"), [](auto& s) { s.Strikethrough = true; })}), "```\nx\n```"},
      {"nesting that skips a level", tu::Doc({tu::Item("L", 0, "a"), tu::Item("L", 2, "b")}),
       "Unsupported: list nesting skips a level (Doc paragraph 1)"},
      {"list starting two levels in", tu::Doc({tu::P("p"), tu::Item("L", 2, "a")}),
       "Unsupported: list nesting skips a level (Doc paragraph 2)"},
      {"nine levels, down and back",
       tu::Doc({tu::Item("L", 0, "0"), tu::Item("L", 1, "1"), tu::Item("L", 2, "2"), tu::Item("L", 3, "3"),
                tu::Item("L", 4, "4"), tu::Item("L", 5, "5"), tu::Item("L", 6, "6"), tu::Item("L", 7, "7"),
                tu::Item("L", 8, "8"), tu::Item("L", 2, "2")}),
       "- 0\n  - 1\n    - 2\n      - 3\n        - 4\n          - 5\n            - 6\n              - 7\n"
       "                - 8\n    - 2"},
      {"list starting one level in", tu::Doc({tu::Item("L", 1, "a"), tu::Item("L", 2, "b")}), "  - a\n    - b"},
      {"table after a list and a paragraph",
       tu::DocOf({tu::El(tu::Item("L", 0, "a")), tu::El(tu::Item("L", 0, "b")), tu::El(tu::Item("L", 0, "c")),
                  tu::El(tu::P("p")), tu::TableEl(4)}),
       "Unsupported: table (Doc paragraph 3)"},
      {"blank paragraphs and section breaks use up their numbers",
       tu::DocOf({tu::El(tu::Empty()), tu::SectionBreakEl(), tu::TableEl(4)}), "Unsupported: table (Doc paragraph 3)"},
      {"table of contents", tu::DocOf({tocEl()}), "Unsupported: table of contents (Doc paragraph 1)"},
      {"unknown element", tu::DocOf({google::StructuralElement{}}),
       "Unsupported: unknown structural element (Doc paragraph 1)"},
      {"horizontal rule", tu::Doc({rule}), "Unsupported: horizontal rule (Doc paragraph 1)"},
      // Text that the Markdown would read as something else, block-wise:
      // a fence that swallows what follows, or code that ends its own fence.
      {"a paragraph opening a fence", tu::Doc({tu::P("```js"), tu::P("b")}),
       "Unsupported: unterminated code fence (Doc paragraph 1)"},
      {"a code line closing the fence", tu::Doc({tu::P("a"), tu::Code("x"), tu::Code("```")}),
       "Unsupported: unterminated code fence (Doc paragraph 2)"},
      {"code lines that make two fences", tu::Doc({tu::Code("```"), tu::Code("```")}),
       "Unsupported: ambiguous formatting (Doc paragraph 1)"},
      {"text the Markdown refuses", tu::Doc({tu::P("a"), tu::P("---")}),
       "Unsupported: horizontal rule (Doc paragraph 2)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = markdownOf(c.doc);
    if (got.ends_with('\n')) got.pop_back();
    EXPECT_EQ(got, c.error);
  }
}

// Paragraph text that would read as another construct is written in a
// layout that reads back as a paragraph where the renderer has one; either
// way the Markdown is canonical and has one block per Doc block, or the Doc
// is refused at that paragraph. Never a text whose blocks are not the Doc's.
TEST(DocToMarkdown, TextThatLooksLikeMarkdownStaysOneBlock) {
  for (const char* text : {"- a", "1. a", "# a", "> a", "a | b", "| a |", "**a*", "x<y>z", "a\tb", "```", "  ```x"}) {
    SCOPED_TRACE(text);
    Document doc = tu::Doc({tu::P("first"), tu::P(text), tu::P("last")});
    auto md = DocToMarkdown(doc);
    if (!md) {
      EXPECT_TRUE(md.error().Error().ends_with("(Doc paragraph 2)")) << md.error().Error();
      continue;
    }
    EXPECT_EQ(Canonicalize(*md), *md);
    EXPECT_EQ(blocks::Split(*md).size(), doc.Blocks().size());
  }
}

// Text that reads back as itself in no layout, and whose plain layout the
// canonical form rewrites as other content, is refused: pulled into the
// local file it would come back as that other content and be pushed into the
// Doc, changing it with no edit made.
TEST(DocToMarkdown, TextWithoutACanonicalLayoutIsRefused) {
  struct Case {
    const char* name;
    Paragraph p;
  } cases[] = {
      {"underscores inside a word would become an italic", tu::P("snake_case_name")},
      {"a list marker with several spaces would become a list item", tu::P("-   x")},
      {"a quote marker without its space would become a quote", tu::P(">a")},
      {"a target in angle brackets would become a link", tu::P("see <https://example.org>")},
      {"a bracketed text with an empty target would lose its brackets", tu::P("[plain]()")},
      {"a code line ending in a carriage return would lose it", tu::Code("x\r")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownOf(tu::Doc({tu::P("first"), c.p, tu::P("last")})),
              "Unsupported: ambiguous formatting (Doc paragraph 2)");
  }
}

TEST(DocToMarkdown, GoldenFixtures) {
  const std::filesystem::path dir = std::filesystem::path(SKRIB_SOURCE_DIR) / "tests/data/docs";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    auto json = ReadFile(entry.path().string());
    ASSERT_TRUE(json);
    auto doc = google::ParseDocument(*json);
    ASSERT_TRUE(doc) << doc.error().message();
    std::filesystem::path md = entry.path(), err = entry.path();
    md.replace_extension(".md");
    err.replace_extension(".err");
    auto got = DocToMarkdown(*doc);
    if (std::filesystem::exists(md)) {
      ASSERT_TRUE(got) << got.error().Error();
      EXPECT_EQ(*got, *ReadFile(md.string()));
      EXPECT_EQ(Canonicalize(*got), *got);
      EXPECT_EQ(blocks::Split(*got).size(), doc->Blocks().size());
    } else {
      ASSERT_TRUE(std::filesystem::exists(err)) << "no .md or .err beside the fixture";
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error().Error() + "\n", *ReadFile(err.string()));
    }
  }
  EXPECT_GE(seen, 7);
}

}  // namespace
}  // namespace skrib::mdconv
