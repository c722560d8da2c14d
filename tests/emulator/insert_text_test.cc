#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

// "Hi" in bold with a plain newline, then "yo" in italic with a plain
// newline: H1 i2 \n3 | y4 o5 \n6.
Document StyledPair() {
  return FromJson(R"({"body":{"content":[
    {"paragraph":{"elements":[{"textRun":{"content":"Hi","textStyle":{"bold":true}}},{"textRun":{"content":"\n"}}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"yo","textStyle":{"italic":true}}},{"textRun":{"content":"\n"}}]}}]}})");
}

TEST(InsertTextTest, InheritedStyleFollowsTheMode) {
  struct Case {
    const char* name;
    int index;
    InsertStyleMode mode;
    int paragraph;  // the content element to compare
    const char* elements;
  } cases[] = {
      {"paragraph start, before: the previous newline's style", 4, InsertStyleMode::kBefore, 2,
       R"([{"startIndex":4,"endIndex":5,"textRun":{"content":"X","textStyle":{}}},
           {"startIndex":5,"endIndex":7,"textRun":{"content":"yo","textStyle":{"italic":true}}},
           {"startIndex":7,"endIndex":8,"textRun":{"content":"\n","textStyle":{}}}])"},
      {"paragraph start, after: the first character's style", 4, InsertStyleMode::kAfter, 2,
       R"([{"startIndex":4,"endIndex":7,"textRun":{"content":"Xyo","textStyle":{"italic":true}}},
           {"startIndex":7,"endIndex":8,"textRun":{"content":"\n","textStyle":{}}}])"},
      {"before the newline, before: the last character's style", 3, InsertStyleMode::kBefore, 1,
       R"([{"startIndex":1,"endIndex":4,"textRun":{"content":"HiX","textStyle":{"bold":true}}},
           {"startIndex":4,"endIndex":5,"textRun":{"content":"\n","textStyle":{}}}])"},
      {"before the newline, after: the newline's style", 3, InsertStyleMode::kAfter, 1,
       R"([{"startIndex":1,"endIndex":3,"textRun":{"content":"Hi","textStyle":{"bold":true}}},
           {"startIndex":3,"endIndex":5,"textRun":{"content":"X\n","textStyle":{}}}])"},
      {"after the section break, before: falls back to the character at the point", 1, InsertStyleMode::kBefore, 1,
       R"([{"startIndex":1,"endIndex":4,"textRun":{"content":"XHi","textStyle":{"bold":true}}},
           {"startIndex":4,"endIndex":5,"textRun":{"content":"\n","textStyle":{}}}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = StyledPair();
    MustApply(doc, R"([{"insertText":{"location":{"index":)" + std::to_string(c.index) + R"(},"text":"X"}}])",
              Modes{c.mode, MergeStyleMode::kFirst});
    EXPECT_EQ(J(c.elements), Content(doc)[c.paragraph]["paragraph"]["elements"]);
  }
}

TEST(InsertTextTest, NewlinesSplitTheParagraphKeepingItsStyleAndBullet) {
  Document doc = FromJson(R"({
    "lists":{"kix.l":{"listProperties":{"nestingLevels":[{"glyphSymbol":"●"},{"glyphSymbol":"○"}]}}},
    "body":{"content":[{"paragraph":{"bullet":{"listId":"kix.l","nestingLevel":1},
      "paragraphStyle":{"namedStyleType":"HEADING_3"},"elements":[{"textRun":{"content":"ab\n"}}]}}]}})");
  MustApply(doc, R"([{"insertText":{"location":{"index":2,"segmentId":""},"text":"1\n2"}}])");
  // Each piece is a heading of its own, with an ID of its own.
  const char* style = R"({"namedStyleType":"HEADING_3","direction":"LEFT_TO_RIGHT","headingId":"h.heading1"})";
  const char* second = R"({"namedStyleType":"HEADING_3","direction":"LEFT_TO_RIGHT","headingId":"h.heading2"})";
  EXPECT_EQ(Body(std::string(R"(
      {"startIndex":1,"endIndex":4,"paragraph":{"elements":[
        {"startIndex":1,"endIndex":4,"textRun":{"content":"a1\n","textStyle":{}}}],
        "paragraphStyle":)") + style + R"(,"bullet":{"listId":"kix.l","nestingLevel":1}}},
      {"startIndex":4,"endIndex":7,"paragraph":{"elements":[
        {"startIndex":4,"endIndex":7,"textRun":{"content":"2b\n","textStyle":{}}}],
        "paragraphStyle":)" + second + R"(,"bullet":{"listId":"kix.l","nestingLevel":1}}})"),
            Content(doc));
}

TEST(InsertTextTest, ControlAndPrivateUseCharactersAreStripped) {
  Document doc = Plain({""});
  MustApply(doc, R"([{"insertText":{"location":{"index":1},"text":"a\u0001b\rc\u000bd\te\ue000f\u001f"}}])");
  EXPECT_EQ("abc\vd\tef\n", ParagraphText(*doc.body[1].paragraph()));

  // Text that is empty once stripped is accepted and changes nothing.
  Document before = doc;
  MustApply(doc, R"([{"insertText":{"location":{"index":1},"text":"\u0000\u0008"}}])");
  EXPECT_EQ(Content(before), Content(doc));
}

TEST(InsertTextTest, PositionsCountUtf16Units) {
  Document doc = Plain({"😀b"});  // 😀 1-3, b 3, \n 4
  MustApply(doc, R"([{"insertText":{"location":{"index":3},"text":"𝄞"}},
                     {"insertText":{"location":{"index":5},"text":"c"}}])");
  EXPECT_EQ("😀𝄞cb\n", ParagraphText(*doc.body[1].paragraph()));
  EXPECT_EQ(8, doc.EndIndex());
}

TEST(InsertTextTest, EndOfSegmentLocationInsertsBeforeTheFinalNewline) {
  Document doc = Plain({"a", "b"});
  MustApply(doc, R"([{"insertText":{"endOfSegmentLocation":{"segmentId":""},"text":"c"}}])");
  EXPECT_EQ("bc\n", ParagraphText(*doc.body[2].paragraph()));
}

TEST(InsertTextTest, InvalidInsertionsAreRefused) {
  const char* kNotInParagraph =
      "Invalid requests[0].insertText: The insertion index must be inside the bounds of an existing paragraph. "
      "You can still create new paragraphs by inserting newlines.";
  struct Case {
    const char* name;
    const char* request;
    std::string error;
  } cases[] = {
      {"index 0, the section break", R"({"location":{"index":0},"text":"x"})", kNotInParagraph},
      {"after the final newline", R"({"location":{"index":4},"text":"x"})",
       "Invalid requests[0].insertText: Index 4 must be less than the end index of the referenced segment, 4."},
      {"empty text", R"({"location":{"index":1},"text":""})",
       "Invalid requests[0].insertText: Insert text requests must specify text to insert."},
      {"inside a surrogate pair", R"({"location":{"index":2},"text":"x"})",
       "Invalid requests[0].insertText: The index 2 is inside a surrogate pair."},
      {"another segment", R"({"location":{"index":1,"segmentId":"kix.header"},"text":"x"})",
       "Invalid requests[0].insertText: The segment ID kix.header was not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Plain({"😀"});  // 😀 1-3, \n 3
    auto err = Apply(doc, std::string(R"([{"insertText":)") + c.request + "}]");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(400, err->code);
    EXPECT_EQ("INVALID_ARGUMENT", err->status);
    EXPECT_EQ(c.error, err->message);
  }
}

TEST(InsertTextTest, TablePositionsAreNotInsideAParagraph) {
  // 1 "\n", table 2: row 3, cell 4, cell text 5, end 6, then "z\n" at 7.
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{}},
    {"table":{"tableRows":[{"tableCells":[{}]}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"z\n","textStyle":{"italic":true}}}]}}]}})");
  auto err = Apply(doc, R"([{"insertText":{"location":{"index":2},"text":"x"}}])");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(400, err->code);
  MustApply(doc, R"([{"insertText":{"location":{"index":5},"text":"x"}}])");
  EXPECT_EQ("x\n", PlainText(doc.body[2].table()->rows[0][0].content));
  // In front of the paragraph after a table stands the table's end, no
  // text: `before` takes the style at the point.
  MustApply(doc, R"([{"insertText":{"location":{"index":8},"text":"X"}}])");
  EXPECT_EQ(J(R"([{"startIndex":8,"endIndex":11,"textRun":{"content":"Xz\n","textStyle":{"italic":true}}}])"),
            Content(doc)[3]["paragraph"]["elements"]);
}

}  // namespace
}  // namespace skrib::emulator::testing
