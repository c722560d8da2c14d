#include "emulator/batch_update.h"

#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

std::expected<Json, ApiError> Batch(Document& doc, std::string_view body) {
  CountingIds ids;
  return ApplyBatchUpdate(doc, J(body), Modes{}, ids);
}

TEST(BatchUpdateTest, LaterRequestsSeeEarlierOnesAndEachGetsAReply) {
  Document doc = Plain({""});
  auto r = Batch(doc, R"({"requests":[
    {"insertText":{"location":{"index":1},"text":"Hello"}},
    {"updateTextStyle":{"range":{"startIndex":1,"endIndex":3},"textStyle":{"italic":true},"fields":"italic"}}]})");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(J("[{},{}]"), *r);
  EXPECT_EQ(J(R"([{"startIndex":1,"endIndex":3,"textRun":{"content":"He","textStyle":{"italic":true}}},
                  {"startIndex":3,"endIndex":7,"textRun":{"content":"llo\n","textStyle":{}}}])"),
            Content(doc)[1]["paragraph"]["elements"]);
}

TEST(BatchUpdateTest, RequiredRevisionIsCheckedBeforeTheRequests) {
  Document doc = Plain({"a"});
  // Stale, with requests that are themselves invalid: the revision wins.
  auto stale = Batch(doc, R"({"requests":[{"insertText":{"location":{"index":0},"text":"x"}}],
                              "writeControl":{"requiredRevisionId":"rev-old"}})");
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(400, stale.error().code);
  EXPECT_EQ("FAILED_PRECONDITION", stale.error().status);
  EXPECT_EQ("a\n", ParagraphText(*doc.body[1].paragraph()));

  auto current = Batch(doc, R"({"requests":[{"insertText":{"location":{"index":1},"text":"x"}}],
                                "writeControl":{"requiredRevisionId":"rev0"}})");
  ASSERT_TRUE(current.has_value()) << current.error().message;
  EXPECT_EQ("xa\n", ParagraphText(*doc.body[1].paragraph()));
}

TEST(BatchUpdateTest, MalformedBatchesAreRefused) {
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"requests":[]})", "Must specify at least one request."},
      {R"({})", "Must specify at least one request."},
      {R"({"requests":[{}]})", "Invalid requests[0]: the request is empty."},
      {R"({"requests":[{"shout":{}}]})",
       "Invalid JSON payload received. Unknown name \"shout\" at 'requests[0]': Cannot find field."},
      {R"({"requests":[{"insertText":{"location":{"index":1},"text":"a"},"deleteContentRange":{}}]})",
       "Invalid value at 'requests[0]' (oneof), oneof field 'request' is already set. Cannot set "
       "'insertText'"},
      {R"({"requests":[{"mergeTableCells":{}}]})",
       "Invalid requests[0].mergeTableCells: the emulator does not model this request kind."},
      {R"({"requests":[{"insertText":{"location":{"index":1},"text":"a"}}],"extra":1})",
       "Invalid JSON payload received. Unknown name \"extra\": Cannot find field."},
      {R"({"requests":[{"insertText":{"location":{"index":"x"},"text":"a"}}]})",
       "Invalid requests[0].insertText: Invalid value at 'index', \"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Document doc = Plain({"a"});
    auto r = Batch(doc, c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(c.error, r.error().message);
    EXPECT_EQ("INVALID_ARGUMENT", r.error().status);
  }
}

TEST(BatchUpdateTest, ErrorBodyHasTheApiShape) {
  EXPECT_EQ(J(R"({"error":{"code":400,"message":"m","status":"INVALID_ARGUMENT"}})"), InvalidArgument("m").Body());
}

// The request sequences the program's edit lowering sends for its worked
// examples give the documents it expects.
// A batch keeps positions between its requests; each request must see the
// document exactly as the ones before it left it, as it would if it came
// in a batch of its own.
TEST(BatchUpdateTest, OneBatchEqualsTheSameRequestsOneByOne) {
  auto make = [] {
    return FromJson(R"({"body":{"content":[
      {"paragraph":{"paragraphStyle":{"namedStyleType":"HEADING_1"},"elements":[{"textRun":{"content":"Title\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"one\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"\t\ttwo\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"\tthree\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"four 😀 five\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"six\n"}}]}}]}})");
  };
  // Bullets take the tabs away from the middle of the document; later
  // requests name positions after them, after a split and after a merge.
  const std::vector<std::string> requests = {
      R"({"createParagraphBullets":{"range":{"startIndex":7,"endIndex":22},"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}})",
      R"({"updateTextStyle":{"range":{"startIndex":19,"endIndex":24},"textStyle":{"bold":true},"fields":"bold"}})",
      R"({"insertText":{"location":{"index":3},"text":"x\ny"}})",
      R"({"updateParagraphStyle":{"range":{"startIndex":5,"endIndex":6},"paragraphStyle":{"namedStyleType":"HEADING_2"},"fields":"namedStyleType"}})",
      R"({"createNamedRange":{"name":"n","range":{"startIndex":12,"endIndex":26}}})",
      R"({"deleteContentRange":{"range":{"startIndex":14,"endIndex":19}}})",
      R"({"updateTextStyle":{"range":{"startIndex":22,"endIndex":30},"textStyle":{"italic":true},"fields":"italic"}})",
      R"({"insertText":{"endOfSegmentLocation":{},"text":"end"}})",
      R"({"deleteParagraphBullets":{"range":{"startIndex":8,"endIndex":16}}})",
  };
  Document together = make();
  std::string all;
  for (const std::string& r : requests) all += (all.empty() ? "" : ",") + r;
  MustApply(together, "[" + all + "]");
  Document apart = make();
  for (const std::string& r : requests) MustApply(apart, "[" + r + "]");
  EXPECT_EQ(RenderDocument(apart), RenderDocument(together));
}

// A batch works on a copy whose paragraphs share their text with the
// document until changed: a failing request must leave the document, and
// every paragraph an earlier request changed, as they were.
TEST(BatchUpdateTest, AFailingRequestLeavesTheDocumentAsItWas) {
  Document doc = FromJson(R"({"body":{"content":[
    {"paragraph":{"elements":[{"textRun":{"content":"alpha\n"}}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"\tbeta\n"}}]}},
    {"paragraph":{"elements":[{"textRun":{"content":"gamma\n"}}]}}]}})");
  MustApply(doc, R"([{"createNamedRange":{"name":"n","range":{"startIndex":2,"endIndex":9}}}])");
  const Json before = RenderDocument(doc);
  auto err = Apply(doc, R"([
    {"updateTextStyle":{"range":{"startIndex":1,"endIndex":17},"textStyle":{"bold":true},"fields":"bold"}},
    {"createParagraphBullets":{"range":{"startIndex":7,"endIndex":13},"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}},
    {"insertText":{"location":{"index":2},"text":"x\ny"}},
    {"deleteNamedRange":{"name":"n"}},
    {"deleteContentRange":{"range":{"startIndex":4,"endIndex":9}}},
    {"insertText":{"location":{"index":99},"text":"z"}}])");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(before, RenderDocument(doc));
}

TEST(BatchUpdateTest, LoweredBlockEditsGiveTheExpectedDocuments) {
  // Title (1-7, HEADING_1), "Hello world" (7-19), "Bye" (19-23).
  auto make = [] {
    return FromJson(R"({"body":{"content":[
      {"paragraph":{"paragraphStyle":{"namedStyleType":"HEADING_1"},"elements":[{"textRun":{"content":"Title\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"Hello world\n"}}]}},
      {"paragraph":{"elements":[{"textRun":{"content":"Bye\n"}}]}}]}})");
  };
  const char* heading = R"({"namedStyleType":"HEADING_1","direction":"LEFT_TO_RIGHT","headingId":"h.heading1"})";
  for (Modes modes : {Modes{InsertStyleMode::kBefore, MergeStyleMode::kFirst},
                      Modes{InsertStyleMode::kAfter, MergeStyleMode::kSecond}}) {
    SCOPED_TRACE(ModeName(modes.insert_style) + "/" + ModeName(modes.merge_style));
    {
      Document doc = make();
      MustApply(doc, R"([
        {"deleteContentRange":{"range":{"startIndex":7,"endIndex":19,"segmentId":""}}},
        {"insertText":{"location":{"index":7},"text":"Hi there\n"}},
        {"updateParagraphStyle":{"range":{"startIndex":7,"endIndex":16,"segmentId":""},
          "paragraphStyle":{"namedStyleType":"NORMAL_TEXT"},"fields":"namedStyleType"}},
        {"updateTextStyle":{"range":{"startIndex":10,"endIndex":15,"segmentId":""},
          "textStyle":{"bold":true},"fields":"bold"}}])",
                modes);
      EXPECT_EQ(Body(std::string(R"(
        {"startIndex":1,"endIndex":7,"paragraph":{"elements":[
          {"startIndex":1,"endIndex":7,"textRun":{"content":"Title\n","textStyle":{}}}],"paragraphStyle":)") +
                     heading + R"(}},
        {"startIndex":7,"endIndex":16,"paragraph":{"elements":[
          {"startIndex":7,"endIndex":10,"textRun":{"content":"Hi ","textStyle":{}}},
          {"startIndex":10,"endIndex":15,"textRun":{"content":"there","textStyle":{"bold":true}}},
          {"startIndex":15,"endIndex":16,"textRun":{"content":"\n","textStyle":{}}}],"paragraphStyle":$N}},
        {"startIndex":16,"endIndex":20,"paragraph":{"elements":[
          {"startIndex":16,"endIndex":20,"textRun":{"content":"Bye\n","textStyle":{}}}],"paragraphStyle":$N}})"),
                Content(doc));
    }
    {
      // The last block replaced by two list items, the second one nested:
      // the final newline is kept and ends the last item.
      Document doc = make();
      MustApply(doc, R"([
        {"deleteContentRange":{"range":{"startIndex":19,"endIndex":22,"segmentId":""}}},
        {"insertText":{"location":{"index":19},"text":"a\n\tb"}},
        {"updateParagraphStyle":{"range":{"startIndex":19,"endIndex":21,"segmentId":""},
          "paragraphStyle":{"namedStyleType":"NORMAL_TEXT"},"fields":"namedStyleType"}},
        {"updateParagraphStyle":{"range":{"startIndex":21,"endIndex":23,"segmentId":""},
          "paragraphStyle":{"namedStyleType":"NORMAL_TEXT"},"fields":"namedStyleType"}},
        {"createParagraphBullets":{"range":{"startIndex":19,"endIndex":23,"segmentId":""},
          "bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}}])",
                modes);
      Json content = Content(doc);
      ASSERT_EQ(5u, content.size());
      EXPECT_EQ(J(R"({"startIndex":19,"endIndex":21,"paragraph":{"elements":[
          {"startIndex":19,"endIndex":21,"textRun":{"content":"a\n","textStyle":{}}}],
          "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
            "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"magnitude":18,"unit":"PT"}},
          "bullet":{"listId":"kix.list1"}}})"),
                content[3]);
      EXPECT_EQ(J(R"({"startIndex":21,"endIndex":23,"paragraph":{"elements":[
          {"startIndex":21,"endIndex":23,"textRun":{"content":"b\n","textStyle":{}}}],
          "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
            "indentStart":{"magnitude":72,"unit":"PT"},"indentFirstLine":{"magnitude":54,"unit":"PT"}},
          "bullet":{"listId":"kix.list1","nestingLevel":1}}})"),
                content[4]);
    }
  }
}

}  // namespace
}  // namespace skrib::emulator::testing
