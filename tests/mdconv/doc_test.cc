#include "mdconv/doc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "blocks/blocks.h"
#include "mdconv/mdconv.h"
#include "mdconv/spaces_outside.h"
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

// The same without the final newline.
std::string trimmedMarkdownOf(const Document& doc) {
  std::string got = markdownOf(doc);
  if (got.ends_with('\n')) got.pop_back();
  return got;
}

Paragraph styled(Paragraph p, void (*change)(google::TextStyle&)) {
  change(*p.Elements[0].TextRun->TextStyle);
  return p;
}

google::TextStyle struck(google::TextStyle s) {
  s.Strikethrough = true;
  return s;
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

// The paragraph with a bottom border `width` points wide, as a rule is written.
Paragraph bordered(Paragraph p, double width = 1) {
  p.ParagraphStyle->BorderBottom = google::ParagraphBorder{google::Dimension{width, "PT"}};
  return p;
}

google::StructuralElement tocEl() {
  google::StructuralElement e;
  e.TOC.emplace();
  e.EndIndex = 3;
  return e;
}

Document withLists(Document doc) {
  auto levels = [](const char* glyphType, const char* glyphSymbol) {
    google::List list;
    list.ListProperties.emplace().NestingLevels.resize(9);
    for (auto& level : list.ListProperties->NestingLevels) {
      level.GlyphType = glyphType;
      level.GlyphSymbol = glyphSymbol;
    }
    return list;
  };
  doc.Lists["num"] = levels("DECIMAL", "");
  doc.Lists["bul"] = levels("GLYPH_TYPE_UNSPECIFIED", "\u25cf");
  doc.Lists["none"] = levels("", "\u25cb");
  doc.Lists["emptylevels"].ListProperties.emplace();
  // How the service shows a checklist: no glyph of either kind.
  doc.Lists["check"] = levels("GLYPH_TYPE_UNSPECIFIED", "");
  doc.Lists["checknotype"] = levels("", "");
  // Only the second level draws check boxes.
  doc.Lists["mixed"] = levels("", "\u25cf");
  doc.Lists["mixed"].ListProperties->NestingLevels[1].GlyphSymbol.clear();
  doc.Lists["suggested"] = levels("", "\u25cf");
  doc.Lists["suggested"].SuggestedChanges = true;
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
      {"soft break inside", tu::Doc({tu::P("a\vb")}), "a\vb\n"},
      {"bold and italic", tu::Doc({styled(tu::Para({tu::R("x", tu::Bold())}), [](auto& s) { s.Italic = true; })}),
       "***x***\n"},
      {"struck through", tu::Doc({tu::Para({tu::R("was "), tu::R("old", struck(tu::Plain()))})}), "was ~~old~~\n"},
      {"struck final newline of an empty paragraph is blank",
       tu::Doc({tu::P("a"), styled(tu::Empty(), [](auto& s) { s.Strikethrough = true; }), tu::P("b")}), "a\n\nb\n"},
      {"struck spaces alone keep their format", tu::Doc({tu::Para({tu::R(" ", struck(tu::Plain()))})}), "~~ ~~\n"},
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
      {"a person's rule element", tu::Doc({tu::P("a"), withElement(tu::Empty(), &google::ParagraphElement::HorizontalRule)}),
       "a\n\n---\n"},
      {"an empty bordered paragraph is a rule",
       tu::Doc({tu::P("a"), bordered(tu::Empty()), bordered(tu::P(" ")), tu::P("b")}), "a\n\n---\n\n---\n\nb\n"},
      {"a border that is not drawn", tu::Doc({tu::P("a"), bordered(tu::Empty(), 0), bordered(tu::P("b"), 0)}),
       "a\n\nb\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownOf(c.doc), c.markdown);
  }
}

// A run styled up to a space is written with the space outside its markers,
// as other Markdown readers need it to close the span there.
TEST(DocToMarkdown, SpacesOutsideMarkers) {
  google::TextStyle boldItalic = tu::Bold();
  boldItalic.Italic = true;
  struct Case {
    const char* name;
    std::vector<google::ParagraphElement> runs;
    const char* markdown;
  } cases[] = {
      {"bold up to a space", {tu::R("bold ", tu::Bold()), tu::R("and")}, "**bold** and\n"},
      {"italic from a space", {tu::R("a"), tu::R(" \u00a0b", tu::Italic())}, "a \u00a0*b*\n"},
      {"struck with spaces around", {tu::R("a"), tu::R("  s ", struck(tu::Plain())), tu::R("b")}, "a  ~~s~~ b\n"},
      {"bold italic", {tu::R("w ", boldItalic), tu::R("x")}, "***w*** x\n"},
      {"at the edges of the line", {tu::R(" a ", tu::Bold())}, "**a**\n"},
      {"two bold runs", {tu::R("a ", tu::Bold()), tu::R("b", tu::Bold())}, "**a** **b**\n"},
      {"code keeps its spaces", {tu::R("ls ", tu::Mono()), tu::R("x")}, "`ls `x\n"},
      {"a link keeps its spaces", {tu::R("click ", tu::LinkTo("https://u")), tu::R("here")},
       "[click ](https://u)here\n"},
      {"bold spaces alone stay bold", {tu::R("a"), tu::R(" ", tu::Bold()), tu::R("b")}, "a** **b\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = tu::Doc({tu::Para(c.runs)});
    EXPECT_EQ(markdownOf(doc), c.markdown);
    auto md = DocToMarkdown(doc);
    if (md) {
      EXPECT_EQ(Canonicalize(*md), *md);
    }
  }
}

// A text pushed with emphasis up to a space comes back from the Doc once
// with the space outside its markers; nothing else about it moves.
TEST(DocToMarkdown, TextAsReadFromADoc) {
  struct Case {
    const char* canonical;
    const char* read;
  } cases[] = {
      {"**bold **and *it *x ~~s ~~y\n", "**bold** and *it* x ~~s~~ y\n"},
      {"- ** a**\n\n> *b *\n\n# *c *d\n", "- **a**\n\n> *b*\n\n# *c* d\n"},
      {"`a ` [b ](u) ** ** ~~x~~\n", "`a ` [b ](u) ** ** ~~x~~\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canonical);
    ASSERT_EQ(Canonicalize(c.canonical), c.canonical);
    EXPECT_EQ(detail::asReadFromDoc(c.canonical), c.read);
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
      {"unspecified glyph type with a symbol", withLists(tu::Doc({tu::Item("bul", 0, "a")})), "- a\n"},
      {"empty glyph type with a symbol", withLists(tu::Doc({tu::Item("none", 0, "a")})), "- a\n"},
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
      {"an aligned table under its marker line",
       tu::Doc({tu::Code("\u200b\u200blang: table"), tu::Code("| a | b  | c |"), tu::Code("|:-|--:|:-:|"),
                tu::Code("| 1 | 2 |")}),
       "| a   | b   | c   |\n| --- | --: | :-: |\n| 1   | 2   |     |\n"},
      {"a plain table under the marker line", tu::Doc({tu::Code("\u200b\u200blang: table"), tu::Code("| a |"),
                                                       tu::Code("| - |")}),
       "| a   |\n| --- |\n"},
      {"the marker line over lines that are no table is refused",
       tu::Doc({tu::Code("\u200b\u200blang: table"), tu::Code("| a |"), tu::Code("|:--|"), tu::Code("x")}),
       "Unsupported: ambiguous formatting (Doc paragraph 1)"},
      {"the language marker of a code block named table",
       tu::Doc({tu::Code("\u200b\u200blang:table"), tu::Code("| a |"), tu::Code("|:--|")}),
       "```table\n| a |\n|:--|\n```\n"},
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
      {"image", tu::Doc({tu::P("a"), image}), "a\n\n⟦image⟧a"},
      {"struck bold", tu::Doc({tu::P("a"), tu::Para({tu::R("b", struck(tu::Bold()))})}),
       "Unsupported: strikethrough combined with other formatting (Doc paragraph 2)"},
      {"struck italic", tu::Doc({tu::Para({tu::R("b", struck(tu::Italic()))})}),
       "Unsupported: strikethrough combined with other formatting (Doc paragraph 1)"},
      {"struck code after a list", tu::Doc({tu::Item("L", 0, "a"), tu::Item("L", 0, "b"),
                                        tu::Para({tu::R("c", struck(tu::Mono())), tu::R(" d")})}),
       "Unsupported: strikethrough combined with other formatting (Doc paragraph 2)"},
      {"struck link", tu::Doc({tu::Para({tu::R("b", struck(tu::LinkTo("https://a")))})}),
       "Unsupported: strikethrough combined with other formatting (Doc paragraph 1)"},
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
      {"table of contents", tu::DocOf({tocEl()}), "⟦table of contents⟧"},
      {"unknown element", tu::DocOf({google::StructuralElement{}}),
       "Unsupported: unknown structural element (Doc paragraph 1)"},
      {"rule beside text", tu::Doc({withElement(tu::P("a"), &google::ParagraphElement::HorizontalRule)}),
       "Unsupported: horizontal rule sharing its paragraph (Doc paragraph 1)"},
      {"two rules in one paragraph", tu::Doc({withElement(rule, &google::ParagraphElement::HorizontalRule)}),
       "Unsupported: horizontal rule sharing its paragraph (Doc paragraph 1)"},
      {"rule in a heading", tu::Doc({[&] {
         Paragraph p = rule;
         p.ParagraphStyle->NamedStyleType = "HEADING_2";
         return p;
       }()}),
       "Unsupported: horizontal rule sharing its paragraph (Doc paragraph 1)"},
      // Text that the Markdown would read as something else, block-wise:
      // a fence that swallows what follows, or code that ends its own fence.
      {"a paragraph opening a fence", tu::Doc({tu::P("```js"), tu::P("b")}),
       "Unsupported: unterminated code fence (Doc paragraph 1)"},
      {"a code line closing the fence", tu::Doc({tu::P("a"), tu::Code("x"), tu::Code("```")}),
       "Unsupported: unterminated code fence (Doc paragraph 2)"},
      {"code lines that make two fences", tu::Doc({tu::Code("```"), tu::Code("```")}),
       "Unsupported: ambiguous formatting (Doc paragraph 1)"},
      {"text that reads back as a rule", tu::Doc({tu::P("a"), tu::P("---")}),
       "Unsupported: ambiguous formatting (Doc paragraph 2)"},
      {"text the Markdown refuses", tu::Doc({tu::P("a"), tu::P("see ![i](p)")}), "Unsupported: image (Doc paragraph 2)"},
      {"text that reads back as a line of images, kept out of the Doc", tu::Doc({tu::P("a"), tu::P("![i](p)")}),
       "Unsupported: ambiguous formatting (Doc paragraph 2)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimmedMarkdownOf(c.doc), c.error);
  }
}

Paragraph withSuggestion(Paragraph p, void (*change)(google::Suggestions&)) {
  change(p.Elements[0].Suggestions);
  return p;
}

Paragraph linkedInto(void (*place)(google::Link&)) {
  google::TextStyle style;
  place(style.Link.emplace());
  return tu::Para({tu::R("see "), tu::R("there", style)});
}

Paragraph raised(const char* offset, const char* text = "2") {
  google::TextStyle style;
  style.BaselineOffset = offset;
  return tu::Para({tu::R("x"), tu::R(text, style)});
}

Paragraph withHeading(Paragraph p, const char* named) {
  p.ParagraphStyle->NamedStyleType = named;
  return p;
}

void highlight(google::TextStyle& s) { s.BackgroundColor.emplace().Color.emplace(); }

// Styles the file cannot show are read as the text they style: the Doc
// keeps them, as the edits in place leave them where the text stays.
TEST(DocToMarkdown, ReadsStylesTheFileCannotShowAsTheirText) {
  struct Case {
    const char* name;
    Document doc;
    const char* markdown;
  } cases[] = {
      {"highlighted word", tu::Doc({tu::Para({tu::R("a "), [] {
         google::ParagraphElement e = tu::R("b", tu::Bold());
         highlight(*e.TextRun->TextStyle);
         return e;
       }(), tu::R(" c")})}),
       "a **b** c"},
      {"a background without a colour", tu::Doc({styled(tu::P("a"), [](auto& s) { s.BackgroundColor.emplace(); })}),
       "a"},
      {"highlight in a list", tu::Doc({tu::P("a"), tu::Item("L", 0, "b"), styled(tu::Item("L", 0, "c"), highlight)}),
       "a\n\n- b\n- c"},
      {"highlight in a quote", tu::Doc({styled(tu::QuoteLine("q"), highlight)}), "> q"},
      {"highlighted code", tu::Doc({styled(tu::Code("x"), highlight)}), "```\nx\n```"},
      {"text typed into a bordered rule", tu::Doc({tu::P("a"), bordered(tu::P("typed"))}), "a\n\ntyped"},
      {"a bordered heading", tu::Doc({bordered(tu::Heading(2, "h"))}), "## h"},
      {"a bordered list item", tu::Doc({bordered(tu::Item("L", 0, "a"))}), "- a"},
      {"a border alone is still a rule", tu::Doc({tu::P("a"), bordered(tu::Empty())}), "a\n\n---"},
      {"a heading style on a list item", withLists(tu::Doc({withHeading(tu::Item("bul", 0, "a"), "HEADING_2")})),
       "- a"},
      {"a title styled item", withLists(tu::Doc({withHeading(tu::Item("bul", 0, "a"), "TITLE")})), "- a"},
      {"checklist", withLists(tu::Doc({tu::P("a"), tu::Item("check", 0, "b"), tu::Item("check", 1, "c")})),
       "a\n\n- b\n  - c"},
      {"checklist without a glyph type", withLists(tu::Doc({tu::Item("checknotype", 0, "b")})), "- b"},
      {"check boxes on the second level", withLists(tu::Doc({tu::Item("mixed", 0, "a"), tu::Item("mixed", 1, "b")})),
       "- a\n  - b"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimmedMarkdownOf(c.doc), c.markdown);
  }
}

// What a real Doc holds beyond the dialect is refused by name at its Doc
// paragraph, wherever it stands: never read past, so never lost on the next
// write of that paragraph. What a line holds that is no text reads as a
// kept piece's placeholder, except in a line of code.
TEST(DocToMarkdown, RefusesWhatTheDialectCannotSay) {
  using E = google::ParagraphElement;
  Paragraph unknown = tu::P("a");
  unknown.Elements.insert(unknown.Elements.begin(), E{});
  unknown.Elements.front().Unknown = true;
  Paragraph floating = tu::Empty();
  floating.PositionedObjectIDs = {"kix.pos1"};
  Paragraph suggestedStyle = tu::P("a");
  suggestedStyle.SuggestedChanges = true;
  google::StructuralElement suggestedBreak;
  suggestedBreak.SectionBreak.emplace().Suggestions.InsertionIDs = {"s"};
  Document twoTabs = tu::Doc({tu::P("a")});
  twoTabs.TabCount = 2;
  Document oneTab = tu::Doc({tu::P("a")});
  oneTab.TabCount = 1;
  struct Case {
    const char* name;
    Document doc;
    const char* result;
  } cases[] = {
      {"person chip", tu::Doc({tu::P("a"), withElement(tu::P("b"), &E::Person)}),
       "a\n\n⟦@person⟧b"},
      {"rich link", tu::Doc({withElement(tu::P("b"), &E::RichLink)}), "⟦link⟧b"},
      {"date chip", tu::Doc({withElement(tu::P("b"), &E::DateElement)}), "⟦date⟧b"},
      {"footnote", tu::Doc({withElement(tu::P("b"), &E::FootnoteReference)}), "⟦footnote⟧b"},
      {"equation", tu::Doc({withElement(tu::P("b"), &E::Equation)}), "⟦equation⟧b"},
      {"auto text", tu::Doc({withElement(tu::P("b"), &E::AutoText)}), "⟦auto text⟧b"},
      {"page break alone in its paragraph", tu::Doc({tu::P("a"), withElement(tu::Empty(), &E::PageBreak)}),
       "a\n\n⟦page break⟧"},
      {"column break", tu::Doc({withElement(tu::P("b"), &E::ColumnBreak)}), "⟦column break⟧b"},
      {"element of an unknown kind", tu::Doc({unknown}), "⟦doc element⟧a"},
      {"suggested insertion",
       tu::Doc({withSuggestion(tu::P("dog"), [](auto& s) { s.InsertionIDs = {"suggest.1"}; })}),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"suggested deletion", tu::Doc({withSuggestion(tu::P("cat"), [](auto& s) { s.DeletionIDs = {"suggest.1"}; })}),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"suggested text style", tu::Doc({withSuggestion(tu::P("a"), [](auto& s) { s.StyleChanges = true; })}),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"suggested deletion of blank text",
       tu::Doc({tu::P("a"), withSuggestion(tu::P("  "), [](auto& s) { s.DeletionIDs = {"suggest.1"}; })}),
       "Unsupported: suggested change (Doc paragraph 2)"},
      {"suggested chip", tu::Doc({withSuggestion(withElement(tu::P("b"), &E::Person), [](auto& s) {
         s.InsertionIDs = {"suggest.1"};
       })}),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"suggested paragraph style", tu::Doc({suggestedStyle}), "Unsupported: suggested change (Doc paragraph 1)"},
      {"suggested section break", tu::DocOf({tu::El(tu::P("a")), suggestedBreak}),
       "Unsupported: suggested change (Doc paragraph 2)"},
      {"suggested list", withLists(tu::Doc({tu::Item("suggested", 0, "a")})),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"link to a heading", tu::Doc({linkedInto([](auto& l) { l.HeadingID = "h.1"; })}),
       "Unsupported: link to a heading or bookmark (Doc paragraph 1)"},
      {"link to a bookmark", tu::Doc({linkedInto([](auto& l) { l.BookmarkID = "id.1"; })}),
       "Unsupported: link to a heading or bookmark (Doc paragraph 1)"},
      {"link to a tab", tu::Doc({linkedInto([](auto& l) { l.TabID = "t.1"; })}),
       "Unsupported: link to a heading or bookmark (Doc paragraph 1)"},
      {"a web link naming its tab too is a web link", tu::Doc({linkedInto([](auto& l) {
         l.URL = "https://x";
         l.TabID = "t.1";
       })}),
       "see [there](https://x)"},
      {"superscript", tu::Doc({raised("SUPERSCRIPT")}), "Unsupported: superscript or subscript (Doc paragraph 1)"},
      {"subscript", tu::Doc({raised("SUBSCRIPT")}), "Unsupported: superscript or subscript (Doc paragraph 1)"},
      {"no offset", tu::Doc({raised("NONE"), raised("BASELINE_OFFSET_UNSPECIFIED")}), "x2\n\nx2"},
      {"a raised newline shows nothing", tu::Doc({raised("SUPERSCRIPT", "\n")}), "x"},
      {"floating image anchored to an empty paragraph", tu::Doc({tu::P("a"), floating}),
       "Unsupported: floating image (Doc paragraph 2)"},
      {"of several tabs the first", twoTabs, "a"},
      {"one tab", oneTab, "a"},
      // Wherever the paragraph stands in its group, the group's number.
      {"rule in a later list item", tu::Doc({tu::Item("L", 0, "a"), withElement(tu::Item("L", 0, "b"), &E::HorizontalRule)}),
       "Unsupported: horizontal rule sharing its paragraph (Doc paragraph 1)"},
      {"chip in a later list item", tu::Doc({tu::P("p"), tu::Item("L", 0, "a"), withElement(tu::Item("L", 0, "b"), &E::Person)}),
       "p\n\n- a\n- ⟦@person⟧b"},
      {"chip in a code line", tu::Doc({tu::Code("a"), withElement(tu::Code("b"), &E::Person)}),
       "Unsupported: smart chip (Doc paragraph 1)"},
      {"image in a code line", tu::Doc({withElement(tu::Code("b"), &E::InlineObject)}),
       "Unsupported: image (Doc paragraph 1)"},
      {"suggestion in a code line",
       tu::Doc({withSuggestion(tu::Code("b"), [](auto& s) { s.InsertionIDs = {"suggest.1"}; })}),
       "Unsupported: suggested change (Doc paragraph 1)"},
      {"code text styles are not read", tu::Doc({tu::Para({tu::R("x", tu::Mono()), [] {
         auto r = tu::R("2", tu::Mono());
         r.TextRun->TextStyle->BaselineOffset = "SUPERSCRIPT";
         return r;
       }()})}),
       "```\nx2\n```"},
      {"page break in a quote line", tu::Doc({tu::QuoteLine("a"), withElement(tu::QuoteLine("b"), &E::PageBreak)}),
       "> a\n> ⟦page break⟧b"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimmedMarkdownOf(c.doc), c.result);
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
    // The reading an edit is computed on gives the same text, and block k
    // of it where it says.
    auto read = ReadDoc(*doc);
    ASSERT_EQ(read.has_value(), got.has_value());
    if (std::filesystem::exists(md)) {
      ASSERT_TRUE(got) << got.error().Error();
      EXPECT_EQ(*got, *ReadFile(md.string()));
      EXPECT_EQ(Canonicalize(*got), *got);
      EXPECT_EQ(blocks::Split(*got).size(), doc->Blocks().size());
      EXPECT_EQ(read->Markdown, *got);
      const std::vector<blocks::Block> split = blocks::Split(*got);
      ASSERT_EQ(read->BlockPlaces.size(), split.size());
      for (size_t k = 0; k < split.size(); ++k) {
        const TextPlace& p = read->BlockPlaces[k];
        ASSERT_NE(p.Offset, TextPlace::kNowhere);
        EXPECT_EQ(read->Markdown.substr(p.Offset, p.Size), split[k].Text) << "block " << k;
      }
    } else {
      ASSERT_TRUE(std::filesystem::exists(err)) << "no .md or .err beside the fixture";
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error().Error() + "\n", *ReadFile(err.string()));
      EXPECT_EQ(read.error(), got.error());
    }
  }
  EXPECT_GE(seen, 27);
}

}  // namespace
}  // namespace skrib::mdconv
