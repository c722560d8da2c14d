// Kept pieces: what a Doc's line holds beyond text reads as a placeholder,
// and pushes of the file go around it, or delete it with its placeholder.
#include "mdconv/kept_pieces.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "google/lower.h"
#include "mdconv/canonicalize.h"
#include "mdconv/mdconv.h"
#include "testutil/doc_builder.h"

namespace skrib::mdconv {
namespace {

namespace tu = testutil;
using google::Document;
using google::ParagraphElement;
using nlohmann::json;

ParagraphElement piece(std::optional<google::Equation> ParagraphElement::*kind) {
  ParagraphElement e;
  (e.*kind).emplace();
  return e;
}

ParagraphElement person(std::string name, std::string email) {
  ParagraphElement e;
  e.Person = google::Person{std::move(name), std::move(email)};
  return e;
}

ParagraphElement pageBreak() {
  ParagraphElement e;
  e.PageBreak.emplace();
  return e;
}

// `doc` with the element starting at `at` made `extra` positions wider, and
// everything after it moved along: the width the service gives an equation.
Document widened(Document doc, int64_t at, int64_t extra) {
  auto move = [&](int64_t& start, int64_t& end) {
    if (start > at) start += extra;
    if (end > at) end += extra;
  };
  for (google::StructuralElement& s : doc.Body->Content) {
    move(s.StartIndex, s.EndIndex);
    if (!s.Paragraph) continue;
    for (ParagraphElement& e : s.Paragraph->Elements) move(e.StartIndex, e.EndIndex);
  }
  return doc;
}

// A heading, a person chip, an equation 10 positions wide, a page break
// alone in its paragraph and a date chip in a list item:
//   [1,7) "Notes\n"; [7,20) "Call " 7, chip 12, " today\n" 13;
//   [20,48) "Area " 20, equation [25,35), " of a circle\n" 35;
//   [48,50) page break 48, "\n" 49; [50,58) "due " 50, date 54, " now\n" 55.
Document sample() {
  ParagraphElement date;
  date.DateElement = google::DateElement{"Dec 18, 2026"};
  google::Paragraph item = tu::Para({tu::R("due "), date, tu::R(" now")});
  item.Bullet = google::Bullet{"L", 0};
  Document doc = tu::Doc({tu::Heading(1, "Notes"), tu::Para({tu::R("Call "), person("Jane Doe", "jane@example.com"), tu::R(" today")}),
                          tu::Para({tu::R("Area "), piece(&ParagraphElement::Equation), tu::R(" of a circle")}),
                          tu::Para({pageBreak()}), item});
  return widened(std::move(doc), 25, 9);
}

constexpr const char* kSample =
    "# Notes\n\nCall ⟦@Jane Doe, jane@example.com⟧ today\n\nArea ⟦equation⟧ of a circle\n\n⟦page break⟧\n\n"
    "- due ⟦date: Dec 18, 2026⟧ now\n";

// One line per request: "del[s,e)", "ins@i text", "style[s,e)", "para[s,e)".
std::vector<std::string> summary(const std::vector<json>& requests) {
  std::vector<std::string> out;
  auto range = [](const json& r) {
    return "[" + std::to_string(r["startIndex"].get<int64_t>()) + "," + std::to_string(r["endIndex"].get<int64_t>()) + ")";
  };
  for (const json& r : requests) {
    if (r.contains("deleteContentRange")) {
      out.push_back("del" + range(r["deleteContentRange"]["range"]));
    } else if (r.contains("insertText")) {
      out.push_back("ins@" + std::to_string(r["insertText"]["location"]["index"].get<int64_t>()) + " " +
                    r["insertText"]["text"].get<std::string>());
    } else if (r.contains("updateTextStyle")) {
      out.push_back("style" + range(r["updateTextStyle"]["range"]));
    } else if (r.contains("updateParagraphStyle")) {
      out.push_back("para" + range(r["updateParagraphStyle"]["range"]));
    } else {
      out.push_back(r.begin().key());
    }
  }
  return out;
}

// The batch a push of `markdown` sends to `doc`, or the refusal.
std::variant<std::vector<std::string>, std::string> push(std::string_view markdown, const Document& doc) {
  auto requests = MarkdownToRequests(markdown, doc);
  if (!requests) return requests.error().Error();
  auto lowered = google::lower(doc, *requests);
  if (!lowered) return lowered.error().message();
  return summary(*lowered);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(KeptPieces, ReadAsPlaceholdersWithWhatTheDocShows) {
  auto doc = google::ParseDocument(R"({"body": {"content": [{"startIndex": 1, "endIndex": 9, "paragraph": {"elements": [
      {"startIndex": 1, "endIndex": 2, "person": {"personProperties": {"name": "Ann *Lee*", "email": "ann_lee@x.test"}}},
      {"startIndex": 2, "endIndex": 3, "person": {"personProperties": {"email": "bo@x.test"}}},
      {"startIndex": 3, "endIndex": 4, "richLink": {"richLinkProperties": {"title": "Plan [v2] | draft", "uri": "https://x.test/a"}}},
      {"startIndex": 4, "endIndex": 5, "inlineObjectElement": {"inlineObjectId": "kix.1"}},
      {"startIndex": 5, "endIndex": 6, "footnoteReference": {"footnoteId": "f", "footnoteNumber": "2"}},
      {"startIndex": 6, "endIndex": 7, "autoText": {"type": "PAGE_COUNT"}},
      {"startIndex": 7, "endIndex": 8, "dropdown": {}},
      {"startIndex": 8, "endIndex": 9, "textRun": {"content": "\n"}}]}}]},
    "inlineObjects": {"kix.1": {"inlineObjectProperties": {"embeddedObject": {"title": "t", "description": "a <red>\nbarn"}}}}})");
  ASSERT_TRUE(doc) << doc.error().message();
  auto markdown = DocToMarkdown(*doc);
  ASSERT_TRUE(markdown) << markdown.error().Error();
  EXPECT_EQ(*markdown,
            "⟦@Ann Lee, ann lee@x.test⟧⟦@bo@x.test⟧⟦link: Plan v2 draft, https://x.test/a⟧⟦image: a red barn⟧"
            "⟦footnote 2⟧⟦page count⟧⟦doc element⟧\n");
  // The file holding them reads back as exactly itself.
  EXPECT_EQ(Canonicalize(*markdown), *markdown);
}

TEST(KeptPieces, PlaceholderIsOneSpanNothingInsideParsed) {
  struct Case {
    const char* markdown;
    const char* canonical;
  } cases[] = {
      {"a ⟦x *y* `z`⟧ **b**", "a ⟦x *y* `z`⟧ **b**\n"},
      {"⟦⟧ and ⟦ alone", "⟦⟧ and ⟦ alone\n"},
      {"- item ⟦page break⟧\n> ⟦equation⟧ q", "- item ⟦page break⟧\n\n> ⟦equation⟧ q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(Canonicalize(c.markdown), c.canonical);
  }
}

TEST(KeptPieces, DocTextThatWouldReadAsAPlaceholderIsRefused) {
  struct Case {
    const char* name;
    Document doc;
    const char* result;
  } cases[] = {
      {"bracketed text", tu::Doc({tu::P("a"), tu::P("see ⟦page break⟧")}),
       "Unsupported: text in the brackets of a placeholder (Doc paragraph 2)"},
      {"one bracket is text", tu::Doc({tu::P("⟦ a")}), "⟦ a\n"},
      {"a piece in a table cell keeps the table whole",
       tu::DocOf({tu::TableEl({{tu::P("h")}, {tu::Para({tu::R("x"), pageBreak()})}})}), "⟦table: 2×1, page break⟧\n"},
      {"a piece in a line of code", tu::Doc({tu::Para({tu::R("x", tu::Mono()), pageBreak()})}),
       "Unsupported: page break (Doc paragraph 1)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = DocToMarkdown(c.doc);
    EXPECT_EQ(got ? *got : got.error().Error(), c.result);
  }
}

using Sent = std::vector<std::string>;

// Edits beside a piece go around it, placed by the widths the Doc gave; a
// deleted placeholder deletes its piece, and nothing else touches one.
TEST(KeptPieces, PushesGoAroundPieces) {
  const Document doc = sample();
  ASSERT_EQ(DocToMarkdown(doc), kSample);
  struct Case {
    const char* name;
    std::string markdown;
    Sent sent;
  } cases[] = {
      {"unchanged", kSample, {}},
      {"a word after a chip", replaced(kSample, "today", "tomorrow"),
       {"del[16,19)", "ins@16 morrow", "style[16,22)"}},
      {"a word before a chip", replaced(kSample, "Call", "Ring"), {"del[7,11)", "ins@7 Ring", "style[7,11)"}},
      {"a word after a wide equation", replaced(kSample, "circle", "square"),
       {"del[41,46)", "ins@41 squar", "style[41,46)"}},
      {"words on both sides of a chip",
       replaced(replaced(kSample, "today", "soon"), "Call", "Ring"),
       {"del[14,19)", "ins@14 soon", "style[14,18)", "del[7,11)", "ins@7 Ring", "style[7,11)"}},
      {"a word beside a chip in a list item", replaced(kSample, "now", "later"),
       {"del[56,59)", "ins@56 later", "style[56,61)"}},
      {"the chip's placeholder deleted", replaced(kSample, "⟦@Jane Doe, jane@example.com⟧ ", ""),
       {"del[11,13)"}},
      {"the equation's placeholder deleted", replaced(kSample, " ⟦equation⟧", ""), {"del[24,35)"}},
      {"the page break's line deleted", replaced(kSample, "⟦page break⟧\n\n", ""), {"del[48,50)"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(push(c.markdown, doc), (std::variant<Sent, std::string>(c.sent)));
  }
}

// A placeholder that is not a piece of the Doc where it stands is refused
// at its line, with nothing sent.
TEST(KeptPieces, ChangedPlaceholdersAreRefusedAtTheirLine) {
  const Document doc = sample();
  const std::string refused = std::string("Unsupported: ") + kStrayPlaceholder;
  struct Case {
    const char* name;
    std::string markdown;
    std::string result;
  } cases[] = {
      {"text edited", replaced(kSample, "Jane Doe", "Jane Roe"), refused + " (file line 3)"},
      {"typed anew", replaced(kSample, "# Notes\n", "# Notes\n\n⟦page break⟧\n"), refused + " (file line 3)"},
      {"copied in its block", replaced(kSample, "circle", "circle ⟦equation⟧"), refused + " (file line 5)"},
      {"moved to another block", replaced(replaced(kSample, "⟦page break⟧\n\n", ""), "today", "today ⟦page break⟧"),
       refused + " (file line 3)"},
      {"made bold", replaced(kSample, "⟦page break⟧", "**⟦page break⟧**"), refused + " (file line 7)"},
      // A piece is never written anew: a block that keeps one and cannot be
      // edited in place is not sent at all.
      {"its paragraph made a heading", replaced(kSample, "Call", "# Call"),
       "blocks [1,2) keep a piece of the Doc but cannot be edited in place"},

  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(push(c.markdown, doc), (std::variant<Sent, std::string>(c.result)));
  }
}

// A table of contents, or a table no pipe table can say, is a line of its
// own: kept as it stands, deleted with its line, refused when changed.
TEST(KeptPieces, BlockPiecesStandOnLinesOfTheirOwn) {
  google::StructuralElement toc;
  toc.TOC.emplace();
  toc.EndIndex = 12;
  google::StructuralElement merged = tu::TableEl({{tu::P("a"), tu::P("b")}});
  merged.Table->Rows[0].Cells[0].ColumnSpan = 2;
  const Document doc = tu::DocOf({tu::El(tu::P("top")), toc, tu::El(tu::P("mid")), merged, tu::El(tu::P("end"))});
  const std::string read = "top\n\n⟦table of contents⟧\n\nmid\n\n⟦table: 1×2, merged cells⟧\n\nend\n";
  ASSERT_EQ(DocToMarkdown(doc), read);
  const std::string refused = std::string("Unsupported: ") + kStrayPlaceholder;
  struct Case {
    const char* name;
    std::string markdown;
    std::variant<Sent, std::string> result;
  } cases[] = {
      {"unchanged", read, Sent{}},
      {"text beside them edited", replaced(read, "mid", "middle"), Sent{"ins@20 dle", "style[20,23)"}},
      {"the contents' line deleted", replaced(read, "⟦table of contents⟧\n\n", ""), Sent{"del[5,17)"}},
      {"the table's line deleted", replaced(read, "⟦table: 1×2, merged cells⟧\n\n", ""), Sent{"del[21,30)"}},
      {"the contents' placeholder edited", replaced(read, "table of contents", "contents"), refused + " (file line 3)"},
      {"the contents moved", replaced(replaced(read, "⟦table of contents⟧\n\n", ""), "end", "end\n\n⟦table of contents⟧"),
       refused + " (file line 9)"},
      {"words added to the table's line", replaced(read, "cells⟧", "cells⟧ x"), refused + " (file line 7)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(push(c.markdown, doc), c.result);
  }
}

}  // namespace
}  // namespace skrib::mdconv
