// Blocks the dialect cannot read travel as their own text: the file keeps
// them as written, the Doc holds them as monospace lines after the raw
// marker, and reading the Doc gives the same bytes back.
#include "mdconv/raw_text.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "canonical_properties.h"
#include "google/blocks.h"
#include "mdconv/doc.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/structural.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;

const std::string kMarker(kRawMarker);

// The kinds of a text's blocks, a raw block with its text: "P", "L", "H",
// "Q", "C", "T", "R[...]".
std::string blocksOf(std::string_view text) {
  auto nodes = parseMarkdown(text);
  if (!nodes) return nodes.error().Error();
  std::string out;
  for (const Node& node : *nodes) {
    if (!out.empty()) out += ' ';
    switch (node.kind) {
      case NodeKind::Raw:
        out += "R[" + node.codeText + "]";
        break;
      case NodeKind::List:
        out += "L";
        break;
      case NodeKind::Quote:
        out += "Q";
        break;
      case NodeKind::Heading:
        out += "H";
        break;
      case NodeKind::CodeBlock:
        out += "C";
        break;
      case NodeKind::Table:
        out += "T";
        break;
      default:
        out += "P";
    }
  }
  return out;
}

// Each block a Doc has no form for is one raw block, ending where its form
// ends whatever it holds, so that the text re-read in its canonical form
// finds the same blocks.
TEST(RawTextTest, BlocksTheDialectCannotRead) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string blocks;
    std::string_view canonical;
  } cases[] = {
      {"task list, the whole list", "Todo:\n\n- [ ] book\n- [x] send\n- plain\n\nafter\n",
       "P R[- [ ] book\n- [x] send\n- plain] P", "Todo:\n\n- [ ] book\n- [x] send\n- plain\n\nafter\n"},
      {"numbers and bullets mixed", "1. Prepare\n  - wash\n2. Cook\n", "R[1. Prepare\n  - wash\n2. Cook]",
       "1. Prepare\n  - wash\n2. Cook\n"},
      {"nested quote, the whole quote", "> Ana wrote:\n>> ship?\n> yes\n", "R[> Ana wrote:\n>> ship?\n> yes]",
       "> Ana wrote:\n>> ship?\n> yes\n"},
      {"image among text, the whole paragraph", "See\n![a](b.png) here.\nnext\n# H\n",
       "R[See\n![a](b.png) here.\nnext] H", "See\n![a](b.png) here.\nnext\n\n# H\n"},
      {"image in a list item", "- a\n- ![i](p) b\n", "R[- a\n- ![i](p) b]", "- a\n- ![i](p) b\n"},
      {"footnote and its definition", "Said[^1] so.\n\n[^1]: A note.\n", "R[Said[^1] so.] R[[^1]: A note.]",
       "Said[^1] so.\n\n[^1]: A note.\n"},
      {"trailing spaces and tabs stay", "- [ ] a  \n- [ ] b\t\n", "R[- [ ] a  \n- [ ] b\t]",
       "- [ ] a  \n- [ ] b\t\n"},
      {"heading deeper than H6 runs on as a paragraph", "####### deep\nmore\n\nx\n", "R[####### deep\nmore] P",
       "####### deep\nmore\n\nx\n"},
      {"definition no reader takes", "[x]: /u more\n\nText\n", "R[[x]: /u more] P", "[x]: /u more\n\nText\n"},
      {"unclosed fence, without the blank lines after it", "# D\n\n```sh\nx\n\ny\n\n\n", "H R[```sh\nx\n\ny]",
       "# D\n\n```sh\nx\n\ny\n"},
      {"tilde fence", "~~~\ncode\n~~~\n", "R[~~~\ncode\n~~~]", "~~~\ncode\n~~~\n"},
      {"aligned column written with a colon inside", "| a | b |\n|-:-|--|\n| 1 | 2 |\n",
       "R[| a | b |\n|-:-|--|\n| 1 | 2 |]", "| a | b |\n|-:-|--|\n| 1 | 2 |\n"},
      {"setext underline belongs to the raw block", "![a](b) x\n===\n", "R[![a](b) x\n===]", "![a](b) x\n===\n"},
      {"CR LF line ends are line ends", "- [ ] a\r\n- [ ] b\r\n", "R[- [ ] a\n- [ ] b]", "- [ ] a\n- [ ] b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.blocks, blocksOf(c.in));
    auto got = testing::CheckCanonicalProperties(c.in);
    ASSERT_TRUE(got.has_value()) << Canonicalize(c.in).error().Error();
    EXPECT_EQ(Quote(c.canonical), Quote(*got));
  }
}

// What no Doc can hold at all stays refused.
TEST(RawTextTest, InvalidUtf8StaysRefused) {
  testing::ExpectRefused("- [ ] a\n- [ ] b \xff\n", "invalid UTF-8", 2);
  testing::ExpectRefused("> a\n>> \xc3", "invalid UTF-8", 2);
}

std::vector<std::string> docLines(const std::vector<google::StructuralElement>& elements) {
  std::vector<std::string> lines;
  for (const auto& e : elements) {
    EXPECT_TRUE(e.Paragraph && google::isCodeParagraph(*e.Paragraph));
    lines.push_back(paraPlainText(*e.Paragraph));
  }
  return lines;
}

// The Doc gets the marker line, then one monospace line per source line,
// and gives the same text back.
TEST(RawTextTest, DocFormReadsBackByteForByte) {
  for (std::string_view text : {"- [ ] a  \n- [x] b\t", "> q\n>> r", "```\nx\n\ny", "1. a\n  - b"}) {
    SCOPED_TRACE(text);
    auto nodes = parseMarkdown(text);
    ASSERT_TRUE(nodes.has_value());
    ASSERT_EQ(1u, nodes->size());
    const auto elements = nodesToStructural(*nodes);
    std::vector<std::string> want{kMarker};
    for (std::string& line : detail::splitLines(text)) want.push_back(line);
    EXPECT_EQ(want, docLines(elements));
    std::vector<google::Paragraph> paragraphs;
    for (const std::string& line : want) paragraphs.push_back(tu::Code(line));
    auto back = DocToMarkdown(tu::Doc(paragraphs));
    ASSERT_TRUE(back.has_value()) << back.error().Error();
    EXPECT_EQ(Quote(std::string(text) + "\n"), Quote(*back));
  }
}

// A code block whose first line is the raw marker keeps a language marker
// line in front, so that it reads back as code; lines without the marker
// are never a raw block.
TEST(RawTextTest, CodeIsNeverTakenForRawText) {
  const std::string code = "```\n" + kMarker + "\n- [ ] a\n```";
  auto nodes = parseMarkdown(code);
  ASSERT_TRUE(nodes.has_value());
  EXPECT_EQ((std::vector<std::string>{std::string(kLanguageMarker), kMarker, "- [ ] a"}),
            docLines(nodesToStructural(*nodes)));
  auto back = DocToMarkdown(tu::Doc({tu::Code(std::string(kLanguageMarker)), tu::Code(kMarker), tu::Code("- [ ] a")}));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(code + "\n", *back);
  back = DocToMarkdown(tu::Doc({tu::Code("- [ ] a"), tu::Code("- [x] b")}));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ("```\n- [ ] a\n- [x] b\n```\n", *back);
}

// A colleague's edit of the raw text in the Doc comes into the file as
// Markdown source, as long as it still reads as the one raw block it is.
TEST(RawTextTest, EditedInTheDoc) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after the marker
    std::string want;                // the Markdown, or the refusal
  } cases[] = {
      {"a task ticked and one added", {"- [x] a", "- [ ] b", "- [ ] c"}, "- [x] a\n- [ ] b\n- [ ] c\n"},
      {"a nested quote answered", {"> q", ">> r", ">> s"}, "> q\n>> r\n>> s\n"},
      {"no longer anything the Doc cannot hold", {"- a", "- b"},
       "Unsupported: Markdown text that no longer reads as one block of its own (Doc paragraph 2)"},
      {"split in two by a blank line", {"- [ ] a", "", "- [ ] b"},
       "Unsupported: Markdown text that no longer reads as one block of its own (Doc paragraph 2)"},
      {"a fence opened inside", {"- [ ] a", "```"},
       "Unsupported: Markdown text that no longer reads as one block of its own (Doc paragraph 2)"},
      {"bytes no file can hold", {"- [ ] a \xff"}, "Unsupported: invalid UTF-8 (Doc paragraph 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<google::Paragraph> paragraphs{tu::P("intro"), tu::Code(kMarker)};
    for (const std::string& line : c.lines) paragraphs.push_back(tu::Code(line));
    auto got = DocToMarkdown(tu::Doc(paragraphs));
    EXPECT_EQ(c.want.starts_with("Unsupported") ? c.want : "intro\n\n" + c.want, got ? *got : got.error().Error());
  }
}

// A fence left open takes in every block after it once the text is a file:
// only at the Doc's end does it stand as one block.
TEST(RawTextTest, AFenceLeftOpenInTheDocStandsOnlyAtTheEnd) {
  auto last = DocToMarkdown(tu::Doc({tu::P("intro"), tu::Code(kMarker), tu::Code("```"), tu::Code("code")}));
  EXPECT_EQ("intro\n\n```\ncode\n", last ? *last : last.error().Error());
  auto followed = DocToMarkdown(
      tu::Doc({tu::P("intro"), tu::Code(kMarker), tu::Code("```"), tu::Code("code"), tu::Empty(), tu::P("after")}));
  EXPECT_EQ("Unsupported: Markdown text that no longer reads as one block of its own (Doc paragraph 2)",
            followed ? *followed : followed.error().Error());
}

}  // namespace
}  // namespace skrib::mdconv
