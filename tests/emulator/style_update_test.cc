#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

TEST(UpdateTextStyleTest, RunsSplitAndMergeBackWhenTheStyleIsReset) {
  Document doc = Plain({"Hi there"});  // H1 .. e8, \n9
  MustApply(doc, R"([{"updateTextStyle":{"range":{"startIndex":4,"endIndex":9,"segmentId":""},
                      "textStyle":{"bold":true,"weightedFontFamily":{"fontFamily":"Roboto Mono"}},
                      "fields":"bold,weightedFontFamily"}}])");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":10,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":4,"textRun":{"content":"Hi ","textStyle":{}}},
      {"startIndex":4,"endIndex":9,"textRun":{"content":"there","textStyle":{"bold":true,
        "weightedFontFamily":{"fontFamily":"Roboto Mono","weight":400}}}},
      {"startIndex":9,"endIndex":10,"textRun":{"content":"\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));

  // A field named in the mask but absent from the style resets to default.
  MustApply(doc, R"([{"updateTextStyle":{"range":{"startIndex":1,"endIndex":10},"textStyle":{},
                      "fields":"bold, weightedFontFamily"}}])");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":10,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":10,"textRun":{"content":"Hi there\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
}

TEST(UpdateTextStyleTest, StarSetsEveryField) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[
    {"textRun":{"content":"ab\n","textStyle":{"italic":true,"link":{"url":"https://a.example/"}}}}]}}]}})");
  MustApply(doc, R"([{"updateTextStyle":{"range":{"startIndex":1,"endIndex":2},"textStyle":{"bold":true},"fields":"*"}}])");
  EXPECT_EQ(J(R"([{"startIndex":1,"endIndex":2,"textRun":{"content":"a","textStyle":{"bold":true}}},
                  {"startIndex":2,"endIndex":4,"textRun":{"content":"b\n","textStyle":{"italic":true,
                    "link":{"url":"https://a.example/"}}}}])"),
            Content(doc)[1]["paragraph"]["elements"]);
}

TEST(UpdateParagraphStyleTest, EveryOverlappedParagraphChanges) {
  Document doc = FromJson(R"({"body":{"content":[
    {"paragraph":{"paragraphStyle":{"indentStart":{"magnitude":36,"unit":"PT"}},"elements":[{"textRun":{"content":"ab\n"}}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"cd\n"}}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"ef\n"}}]}}]}})");
  // From the middle of the first paragraph to the middle of the second.
  MustApply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":2,"endIndex":5},
                      "paragraphStyle":{"namedStyleType":"HEADING_2"},"fields":"namedStyleType,indentStart"}}])");
  Json content = Content(doc);
  EXPECT_EQ(J(R"({"namedStyleType":"HEADING_2","direction":"LEFT_TO_RIGHT","headingId":"h.heading1"})"),
            content[1]["paragraph"]["paragraphStyle"]);
  EXPECT_EQ(J(R"({"namedStyleType":"HEADING_2","direction":"LEFT_TO_RIGHT","headingId":"h.heading2"})"),
            content[2]["paragraph"]["paragraphStyle"]);
  EXPECT_EQ(J(kNormal), content[3]["paragraph"]["paragraphStyle"]);

  MustApply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":7,"endIndex":8},
                      "paragraphStyle":{"indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"unit":"PT"}},
                      "fields":"indentStart,indentFirstLine"}}])");
  EXPECT_EQ(J(R"({"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
                  "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"unit":"PT"}})"),
            Content(doc)[3]["paragraph"]["paragraphStyle"]);
}

// An empty range fails the whole batch for every range kind (the program
// must never send one).
TEST(RangeRequestsTest, EmptyAndMalformedRangesAreRefused) {
  struct Case {
    const char* request;
    const char* error;
  } cases[] = {
      {R"({"updateTextStyle":{"range":{"startIndex":2,"endIndex":2},"textStyle":{"bold":true},"fields":"bold"}})",
       "Invalid requests[1].updateTextStyle: The range should not be empty."},
      {R"({"updateParagraphStyle":{"range":{"startIndex":2,"endIndex":2},"paragraphStyle":{},"fields":"namedStyleType"}})",
       "Invalid requests[1].updateParagraphStyle: The range should not be empty."},
      {R"({"deleteContentRange":{"range":{"startIndex":2,"endIndex":2}}})",
       "Invalid requests[1].deleteContentRange: The range should not be empty."},
      {R"({"createParagraphBullets":{"range":{"startIndex":2,"endIndex":2},"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}})",
       "Invalid requests[1].createParagraphBullets: The range should not be empty."},
      {R"({"updateTextStyle":{"range":{"startIndex":1,"endIndex":2},"textStyle":{"bold":true}}})",
       "Invalid requests[1].updateTextStyle: At least one field must be listed in 'fields'. (Use '*' to indicate all "
       "fields.)"},
      {R"({"updateTextStyle":{"range":{"startIndex":1,"endIndex":2},"textStyle":{"bold":true},"fields":"bold,shout"}})",
       "Invalid requests[1].updateTextStyle: Invalid field: shout"},
      {R"({"updateTextStyle":{"range":{"startIndex":1,"endIndex":2},"textStyle":{"bold":"yes"},"fields":"bold"}})",
       "Invalid requests[1].updateTextStyle: Invalid value at 'bold': expected a boolean"},
      {R"({"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},
          "paragraphStyle":{"indentStart":{"magnitude":3,"unit":"MM"}},"fields":"indentStart"}})",
       "Invalid requests[1].updateParagraphStyle: Invalid value at 'indentStart': Invalid dimension unit \"MM\": only "
       "PT is supported"},
      {R"({"updateTextStyle":{"textStyle":{"bold":true},"fields":"bold"}})",
       "Invalid requests[1].updateTextStyle: The range must be specified."},
      {R"({"createParagraphBullets":{"range":{"startIndex":1,"endIndex":2},"bulletPreset":"BULLET_HEARTS"}})",
       "Invalid requests[1].createParagraphBullets: Invalid value at 'bulletPreset', BULLET_HEARTS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Document doc = Plain({"abc"});
    Json before = Content(doc);
    // The first request is valid: nothing of the batch may stay applied.
    auto err = Apply(doc, std::string(R"([{"insertText":{"location":{"index":1},"text":"x"}},)") + c.request + "]");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(c.error, err->message);
    EXPECT_EQ(before, Content(doc));
  }
}

}  // namespace
}  // namespace skrib::emulator::testing

namespace skrib::emulator::testing {
namespace {

constexpr const char* kBorder =
    R"({"color":{"color":{"rgbColor":{"red":0.6,"green":0.6,"blue":0.6}}},"width":{"magnitude":1,"unit":"PT"},)"
    R"("padding":{"magnitude":1,"unit":"PT"},"dashStyle":"SOLID"})";

std::string setBorder(int start, int end) {
  return std::string(R"([{"updateParagraphStyle":{"range":{"startIndex":)") + std::to_string(start) +
         R"(,"endIndex":)" + std::to_string(end) + R"(},"paragraphStyle":{"borderBottom":)" + kBorder +
         R"(},"fields":"borderBottom"}}])";
}

// A bottom border is set whole, kept as set, copied to the paragraph a
// newline splits off (as every paragraph setting is), and reset by naming
// it in the mask without a value.
TEST(UpdateParagraphStyleTest, BottomBorder) {
  Document doc = Plain({"ab", "cd"});  // a1 b2 \n3 c4 d5 \n6
  MustApply(doc, setBorder(1, 2));
  Json content = Content(doc);
  EXPECT_EQ(J(kBorder), content[1]["paragraph"]["paragraphStyle"]["borderBottom"]);
  EXPECT_FALSE(content[2]["paragraph"]["paragraphStyle"].contains("borderBottom"));

  MustApply(doc, R"([{"insertText":{"location":{"index":2},"text":"\n"}}])");
  content = Content(doc);
  EXPECT_EQ(J(kBorder), content[1]["paragraph"]["paragraphStyle"]["borderBottom"]);
  EXPECT_EQ(J(kBorder), content[2]["paragraph"]["paragraphStyle"]["borderBottom"]);

  MustApply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},"paragraphStyle":{},
                      "fields":"borderBottom"}}])");
  content = Content(doc);
  EXPECT_FALSE(content[1]["paragraph"]["paragraphStyle"].contains("borderBottom"));
  EXPECT_EQ(J(kBorder), content[2]["paragraph"]["paragraphStyle"]["borderBottom"]);
}

// A Doc's borders on its other sides (a box around a paragraph, a line
// between bordered paragraphs) come back as loaded, each set or reset only
// by its own name in a mask.
TEST(UpdateParagraphStyleTest, EverySideKeepsItsBorder) {
  const std::string sides = std::string(R"({"borderTop":)") + kBorder + R"(,"borderLeft":)" + kBorder +
                            R"(,"borderRight":)" + kBorder + R"(,"borderBetween":)" + kBorder + "}";
  Document doc = FromJson(std::string(R"({"body":{"content":[{"paragraph":{"paragraphStyle":)") + sides +
                          R"(,"elements":[{"textRun":{"content":"ab\n"}}]}}]}})");
  auto sidesOf = [&] {
    Json style = Content(doc)[1]["paragraph"]["paragraphStyle"];
    style.erase("namedStyleType");
    style.erase("direction");
    return style;
  };
  EXPECT_EQ(J(sides), sidesOf());

  MustApply(doc, setBorder(1, 2));
  Json withBottom = J(sides);
  withBottom["borderBottom"] = J(kBorder);
  EXPECT_EQ(withBottom, sidesOf());

  MustApply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},"paragraphStyle":{},
                      "fields":"borderTop,borderBetween"}}])");
  withBottom.erase("borderTop");
  withBottom.erase("borderBetween");
  EXPECT_EQ(withBottom, sidesOf());
}

TEST(UpdateParagraphStyleTest, APartialBorderIsRefused) {
  Document doc = Plain({"ab"});
  auto err = Apply(doc, R"([{"updateParagraphStyle":{"range":{"startIndex":1,"endIndex":2},
      "paragraphStyle":{"borderBottom":{"width":{"magnitude":1,"unit":"PT"}}},"fields":"borderBottom"}}])");
  ASSERT_TRUE(err);
  EXPECT_EQ(400, err->code);
  EXPECT_NE(std::string::npos, err->message.find("cannot be partially updated")) << err->message;
  EXPECT_FALSE(Content(doc)[1]["paragraph"]["paragraphStyle"].contains("borderBottom"));
}

}  // namespace
}  // namespace skrib::emulator::testing
