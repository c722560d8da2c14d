#include "mdconv/requests.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"

#include "google/blocks.h"
#include "mdconv/mdconv.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = skrib::testutil;
using google::Document;
using google::Request;

// One letter per new paragraph: H heading, P paragraph, L list item, C code
// line, Q quote line, and _ for an empty separator paragraph; T for a table.
std::string letters(const std::vector<google::StructuralElement>& elements) {
  std::string out;
  for (const auto& e : elements) {
    if (e.Table) {
      out += 'T';
      continue;
    }
    const google::Paragraph& p = *e.Paragraph;
    if (p.Bullet)
      out += 'L';
    else if (google::isCodeParagraph(p))
      out += 'C';
    else if (google::isQuoteParagraph(p))
      out += 'Q';
    else if (p.ParagraphStyle->NamedStyleType.starts_with("HEADING_"))
      out += 'H';
    else if (p.Elements.size() == 1)
      out += '_';
    else
      out += 'P';
  }
  return out;
}

// "replace[s,e) X", "insert@i X", "delete[s,e)".
std::string describe(const std::vector<Request>& requests) {
  std::string out;
  for (const Request& r : requests) {
    if (!out.empty()) out += "; ";
    if (r.ReplaceBlocks) {
      out += "replace[" + std::to_string(r.ReplaceBlocks->StartBlock) + "," +
             std::to_string(r.ReplaceBlocks->EndBlock) + ") " + letters(r.ReplaceBlocks->New);
    } else if (r.InsertBlocks) {
      out += "insert@" + std::to_string(r.InsertBlocks->At) + " " + letters(r.InsertBlocks->New);
    } else if (r.DeleteBlocks) {
      out +=
          "delete[" + std::to_string(r.DeleteBlocks->StartBlock) + "," + std::to_string(r.DeleteBlocks->EndBlock) + ")";
    }
  }
  return out;
}

std::string requestsFor(std::string_view markdown, const Document& doc) {
  auto got = MarkdownToRequests(markdown, doc);
  return got ? describe(*got) : got.error().Error();
}

struct EditCase {
  const char* name;
  Document doc;
  const char* markdown;
  const char* requests;
};

template <size_t N>
void check(EditCase (&cases)[N]) {
  for (EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(requestsFor(c.markdown, c.doc), c.requests);
  }
}

TEST(MarkdownToRequests, Edits) {
  Document abc = tu::Doc({tu::P("a"), tu::P("b"), tu::P("c")});
  EditCase cases[] = {
      {"already equal", abc, "a\n\nb\n\nc\n", ""},
      {"layout alone is no edit", abc, "a\n\n\n\nb\n\nc", ""},
      {"into an empty Doc", tu::Doc({tu::Empty()}), "# t\n\n- x\n- y\n\n```\n1\n2\n```\n", "insert@0 HLLCC"},
      {"everything deleted", abc, "", "delete[0,3)"},
      {"one changed in the middle", abc, "a\n\nB\n\nc\n", "replace[1,2) P"},
      {"one added after the last", abc, "a\n\nb\n\nc\n\nd\n", "insert@3 P"},
      {"one added before the first", abc, "z\n\na\n\nb\n\nc\n", "insert@0 P"},
      {"two become three", abc, "a\n\nx\n\ny\n\nz\n", "replace[1,3) PPP"},
      {"two edits, in Doc order", abc, "A\n\nb\n\nC\n", "replace[0,1) P; replace[2,3) P"},
      // Blank paragraphs in the Doc count for nothing on either side.
      {"blank paragraphs in the Doc", tu::Doc({tu::P("a"), tu::Empty(), tu::P(" "), tu::P("b")}), "a\n\nc\n",
       "replace[1,2) P"},
      {"ordered list items", tu::Doc({}), "1. a\n  1. b\n1. c\n", "insert@0 LLL"},
  };
  check(cases);
}

// Two blocks of one flow that touch in a Doc read back as one block: an
// empty paragraph keeps them apart unless something already stands between.
TEST(MarkdownToRequests, KeepsBlocksApart) {
  Document listThenPara = tu::Doc({tu::Item("kix.1", 0, "a"), tu::P("p")});
  Document codeParaCode = tu::Doc({tu::Code("x"), tu::P("p"), tu::Code("y")});
  EditCase cases[] = {
      {"two lists", tu::Doc({}), "- a\n\n- b\n", "insert@0 L_L"},
      {"a bulleted and a numbered list", tu::Doc({}), "- a\n\n1. b\n", "insert@0 L_L"},
      {"two quotes", tu::Doc({}), "> a\n\n> b\n", "insert@0 Q_Q"},
      {"code then a Docs table need nothing", tu::Doc({}), "```\nx\n```\n\n| a   |\n| --- |\n", "insert@0 CT"},
      {"code then a table in monospace lines", tu::Doc({}), "```\nx\n```\n\n| __a__ |\n| :---- |\n",
       "insert@0 C_CCC"},
      {"two Docs tables", tu::Doc({}), "| a   |\n| --- |\n\n| b   |\n| --- |\n", "insert@0 TT"},
      {"code then quote need nothing", tu::Doc({}), "```\nx\n```\n\n> q\n", "insert@0 CQ"},
      {"a new list after a Doc list", listThenPara, "- a\n\n- b\n", "replace[1,2) _L"},
      {"a new list after a Doc list at the end", tu::Doc({tu::Item("kix.1", 0, "a")}), "- a\n\n- b\n", "insert@1 _L"},
      {"a blank paragraph already between", tu::Doc({tu::Item("kix.1", 0, "a"), tu::Empty(), tu::P("p")}),
       "- a\n\n- b\n", "replace[1,2) L"},
      {"new code before Doc code", tu::Doc({tu::P("p"), tu::Code("y")}), "```\nx\n```\n\n```\ny\n```\n",
       "replace[0,1) C_"},
      {"new code inserted before Doc code", tu::Doc({tu::Code("y")}), "```\nx\n```\n\n```\ny\n```\n", "insert@0 C_"},
      {"a deletion bringing code together", codeParaCode, "```\nx\n```\n\n```\ny\n```\n", "replace[1,2) _"},
      {"a deletion between two Doc lists", tu::Doc({tu::Item("kix.1", 0, "a"), tu::P("p"), tu::Item("kix.2", 0, "b")}),
       "- a\n\n- b\n", "delete[1,2)"},
      {"a deletion between two runs of one Doc list",
       tu::Doc({tu::Item("kix.1", 0, "a"), tu::P("p"), tu::Item("kix.1", 0, "b")}), "- a\n\n- b\n", "replace[1,2) _"},
  };
  check(cases);
}

TEST(MarkdownToRequests, Refusals) {
  struct Case {
    const char* name;
    Document doc;
    std::string markdown;
    const char* error;
  } cases[] = {
      {"the target's own refusal", tu::Doc({}), "a\n\n- [ ] task \xff\n", "Unsupported: invalid UTF-8 (file line 3)"},
      {"the Doc's refusal", tu::DocOf({tu::TableEl(4)}), "a\n", "Unsupported: table (Doc paragraph 1)"},
      // The service strips these from inserted text.
      {"a control character", tu::Doc({}),
       "a\n\nb\x01"
       "c\n",
       "Unsupported: control character (file line 3)"},
      {"a lone carriage return", tu::Doc({}), "a\rb\n", "Unsupported: control character (file line 1)"},
      {"a private-use character", tu::Doc({}), "x\n\n```\n\uf8ff\n```\n",
       "Unsupported: private-use character (file line 4)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(requestsFor(c.markdown, c.doc), c.error);
  }
  // Line ends, tabs and soft breaks are text a Doc holds.
  EXPECT_EQ(requestsFor("a\tb\vc\r\n", tu::Doc({})), "insert@0 P");
}

// The edits are those of the text's canonical form, whether the text comes
// in that form or not.
TEST(MarkdownToRequests, ActOnTheCanonicalForm) {
  const std::filesystem::path dir = std::filesystem::path(SKRIB_SOURCE_DIR) / "tests/data/markdown";
  const Document doc = tu::Doc({tu::P("a"), tu::Code("x"), tu::P("b")});
  int edited = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::path canonical = entry.path();
    canonical.replace_extension(".canonical");
    if (entry.path().extension() != ".md" || !std::filesystem::exists(canonical)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto text = ReadFile(entry.path().string());
    auto form = ReadFile(canonical.string());
    ASSERT_TRUE(text && form);
    auto fromText = MarkdownToRequests(*text, doc);
    auto fromForm = MarkdownToRequests(*form, doc);
    // A refusal names a line, which can differ between the two forms.
    ASSERT_EQ(fromText.has_value(), fromForm.has_value());
    if (!fromForm) continue;
    ++edited;
    EXPECT_EQ(*fromText, *fromForm);
    EXPECT_FALSE(fromForm->empty());
  }
  EXPECT_GE(edited, 20);
}

std::vector<blocks::Block> blocksOf(std::string_view ids) {
  std::vector<blocks::Block> out;
  for (char c : ids) out.push_back({std::string(1, c), std::string(1, c)});
  return out;
}

TEST(Lcs, PairsAndEdits) {
  struct Case {
    const char* current;
    const char* target;
    std::vector<Match> matches;
    std::vector<Edit> edits;
  } cases[] = {
      {"abc", "abc", {{0, 0}, {1, 1}, {2, 2}}, {}},
      {"", "ab", {}, {{0, 0, 0, 2}}},
      {"ab", "", {}, {{0, 2, 0, 0}}},
      {"abc", "axc", {{0, 0}, {2, 2}}, {{1, 2, 1, 2}}},
      {"abcd", "bcda", {{1, 0}, {2, 1}, {3, 2}}, {{0, 1, 0, 0}, {4, 4, 3, 4}}},
      // Ties skip the Doc's block first; equal blocks pair earliest first.
      {"ab", "ba", {{1, 0}}, {{0, 1, 0, 0}, {2, 2, 1, 2}}},
      {"aa", "a", {{0, 0}}, {{1, 2, 1, 1}}},
      {"xaby", "xbay", {{0, 0}, {2, 1}, {3, 3}}, {{1, 2, 1, 1}, {3, 3, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.target);
    auto cur = blocksOf(c.current), tgt = blocksOf(c.target);
    auto matches = lcs(cur, tgt);
    EXPECT_EQ(matches, c.matches);
    EXPECT_EQ(editsBetween(matches, int(cur.size()), int(tgt.size())), c.edits);
  }
}

}  // namespace
}  // namespace skrib::mdconv
