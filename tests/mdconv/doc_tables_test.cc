#include "mdconv/doc_tables.h"

#include <gtest/gtest.h>

#include "mdconv/doc.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/structural.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;
using google::Paragraph;

std::string markdownOf(const google::Document& doc) {
  auto md = DocToMarkdown(doc);
  return md ? *md : md.error().Error();
}

Paragraph aligned(Paragraph p, std::string alignment) {
  p.ParagraphStyle->Alignment = std::move(alignment);
  return p;
}

google::StructuralElement merged(google::StructuralElement table) {
  table.Table->Rows[0].Cells[0].ColumnSpan = 2;
  return table;
}

google::StructuralElement pinned(google::StructuralElement table) {
  table.Table->Rows[0].Header = true;
  return table;
}

TEST(DocTablesTest, ADocsTableReadsAsAPipeTable) {
  struct Case {
    const char* name;
    google::Document doc;
    std::string want;
  } cases[] = {
      {"header unmarked", tu::DocOf({tu::TableEl({{tu::P("a"), tu::P("bb")}, {tu::P("1"), tu::P("2222")}})}),
       "| a   | bb   |\n| --- | ---- |\n| 1   | 2222 |\n"},
      {"header pinned", tu::DocOf({pinned(tu::TableEl({{tu::P("a")}, {tu::P("1")}}))}), "| a   |\n| --- |\n| 1   |\n"},
      {"one row", tu::DocOf({tu::TableEl({{tu::P("a"), tu::P("b")}})}), "| a   | b   |\n| --- | --- |\n"},
      {"a pipe escaped", tu::DocOf({tu::TableEl({{tu::P("a | b"), tu::Para({tu::R("x|y", tu::Mono())})}})}),
       "| a \\| b | `x\\|y` |\n| ------ | ------ |\n"},
      {"inline formatting and an empty cell",
       tu::DocOf({tu::TableEl({{tu::Para({tu::R("b", tu::Bold())}), tu::Para({tu::R("c", tu::Mono())}), tu::Empty()},
                               {tu::Para({tu::R("l", tu::LinkTo("https://x.org"))}), tu::P(" x "), tu::P("y")}})}),
       "| **b**              | `c` |     |\n| ------------------ | --- | --- |\n| [l](https://x.org) | x   | y   |\n"},
      {"columns aligned by their header cells",
       tu::DocOf({tu::TableEl({{aligned(tu::P("a"), "CENTER"), aligned(tu::P("b"), "END"), aligned(tu::P("c"), "START")},
                               {tu::P("1"), aligned(tu::P("2"), "CENTER"), tu::P("3")}})}),
       "| a   | b   | c   |\n| :-: | --: | --- |\n| 1   | 2   | 3   |\n"},
      {"text around, the paragraph in front of the table blank",
       tu::DocOf({tu::El(tu::P("before")), tu::El(tu::Empty()), tu::TableEl({{tu::P("a")}}), tu::El(tu::P("after"))}),
       "before\n\n| a   |\n| --- |\n\nafter\n"},
      {"two tables", tu::DocOf({tu::El(tu::Empty()), tu::TableEl({{tu::P("a")}}), tu::El(tu::Empty()),
                                tu::TableEl({{tu::P("b")}}), tu::El(tu::Empty())}),
       "| a   |\n| --- |\n\n| b   |\n| --- |\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, markdownOf(c.doc));
  }
}

// A Docs table no pipe table can say stays in the Doc, a kept piece whose
// placeholder gives its rows, columns and why.
TEST(DocTablesTest, WhatAPipeTableCannotSayIsAKeptPiece) {
  google::Paragraph image = tu::P("x");
  image.Elements.insert(image.Elements.begin(), google::ParagraphElement{});
  image.Elements.front().InlineObject.emplace();
  struct Case {
    const char* name;
    google::StructuralElement table;
    std::string want;
  } cases[] = {
      {"merged cells", merged(tu::TableEl({{tu::P("a"), tu::P("")}})),
       "x\n\n⟦table: 1×2, merged cells⟧\n"},
      {"several paragraphs", tu::TableOf({{{tu::P("a"), tu::P("b")}}}),
       "x\n\n⟦table: 1×1, cell of several paragraphs⟧\n"},
      {"a list", tu::TableEl({{tu::Item("l", 0, "a")}}), "x\n\n⟦table: 1×1, list in a table cell⟧\n"},
      {"a heading", tu::TableEl({{tu::Heading(2, "a")}}), "x\n\n⟦table: 1×1, heading in a table cell⟧\n"},
      {"an image", tu::TableEl({{image}}), "x\n\n⟦table: 1×1, image⟧\n"},
      {"text that reads as formatting", tu::TableEl({{tu::P("a *b* c")}}),
       "x\n\n⟦table: 1×1, ambiguous formatting⟧\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, markdownOf(tu::DocOf({tu::El(tu::P("x")), std::move(c.table)})));
  }
  google::StructuralElement nested = tu::TableEl({{tu::P("a")}});
  nested.Table->Rows[0].Cells[0].Content.push_back(tu::TableEl({{tu::P("b")}}));
  EXPECT_EQ("⟦table: 1×1, inside a table⟧\n", markdownOf(tu::DocOf({nested})));
}

// Only a table that reads back byte for byte goes as a Docs table; the rest
// keep the monospace form that says them exactly.
TEST(DocTablesTest, ATableGoesAsADocsTableWhenItReadsBackExactly) {
  struct Case {
    const char* markdown;
    bool docsTable;
  } cases[] = {
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", true},
      {"| **a** | `b` | [c](https://x.org) | ~~d~~ |\n|---|---|---|---|\n", true},
      {"| a | b | c |\n|:-:|--:|---|\n", true},
      {"| a |\n|:--|\n", true},
      {"| __a__ |\n|---|\n", false},
      {"| a |\n|---|\n|  |\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    auto nodes = parseMarkdown(c.markdown);
    ASSERT_TRUE(nodes.has_value());
    ASSERT_EQ(1u, nodes->size());
    EXPECT_EQ(c.docsTable, docsTableHolds(nodes->front()));
    const auto elements = nodesToStructural(*nodes);
    EXPECT_EQ(c.docsTable, elements.size() == 1 && elements[0].Table.has_value());
  }
}

// A left-aligned column reads back from a Docs table unaligned, so the
// canonical form of a table that goes as one writes it unaligned; a table
// that travels as monospace lines keeps its row as written.
TEST(DocTablesTest, ALeftAlignedColumnIsCanonicallyUnalignedInADocsTable) {
  struct Case {
    const char* markdown;
    const char* canonical;
    bool docsTable;
  } cases[] = {
      {"| a | b |\n|:--|--:|\n| 1 | 2 |\n", "| a   | b   |\n| --- | --: |\n| 1   | 2   |\n", true},
      {"a | b\n:-: | :--\n", "| a   | b   |\n| :-: | --- |\n", true},
      {"| __a__ |\n|:--|\n", "| __a__ |\n| :---- |\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    auto canonical = Canonicalize(c.markdown);
    ASSERT_TRUE(canonical.has_value()) << canonical.error().Error();
    EXPECT_EQ(c.canonical, *canonical);
    auto nodes = parseMarkdown(*canonical);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_EQ(c.docsTable, docsTableHolds(nodes->front()));
  }
}

TEST(DocTablesTest, TheDocsTableCarriesHeaderAlignmentAndRuns) {
  auto nodes = parseMarkdown("| **a** | b |\n|---|--:|\n| 1 | 2 |\n");
  ASSERT_TRUE(nodes.has_value());
  const google::StructuralElement e = docsTableElement(nodes->front());
  ASSERT_TRUE(e.Table.has_value());
  const google::Table& t = *e.Table;
  ASSERT_EQ(2u, t.Rows.size());
  EXPECT_TRUE(t.Rows[0].Header);
  EXPECT_FALSE(t.Rows[1].Header);
  const Paragraph& bold = *t.Rows[0].Cells[0].Content[0].Paragraph;
  EXPECT_EQ("a", bold.Elements[0].TextRun->Content);
  EXPECT_TRUE(bold.Elements[0].TextRun->TextStyle->Bold);
  EXPECT_EQ("", bold.ParagraphStyle->Alignment);
  EXPECT_EQ("END", t.Rows[1].Cells[1].Content[0].Paragraph->ParagraphStyle->Alignment);
  // Read back, the element is the table it came from.
  EXPECT_EQ("| **a** | b   |\n| ----- | --: |\n| 1     | 2   |\n", markdownOf(tu::DocOf({e})));
}

}  // namespace
}  // namespace skrib::mdconv
