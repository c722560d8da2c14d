#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

constexpr const char* kDiscLevels = R"([
  {"bulletAlignment":"START","glyphFormat":"%0","glyphSymbol":"●","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"magnitude":18,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%1","glyphSymbol":"○","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":72,"unit":"PT"},"indentFirstLine":{"magnitude":54,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%2","glyphSymbol":"■","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":108,"unit":"PT"},"indentFirstLine":{"magnitude":90,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%3","glyphSymbol":"●","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":144,"unit":"PT"},"indentFirstLine":{"magnitude":126,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%4","glyphSymbol":"○","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":180,"unit":"PT"},"indentFirstLine":{"magnitude":162,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%5","glyphSymbol":"■","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":216,"unit":"PT"},"indentFirstLine":{"magnitude":198,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%6","glyphSymbol":"●","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":252,"unit":"PT"},"indentFirstLine":{"magnitude":234,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%7","glyphSymbol":"○","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":288,"unit":"PT"},"indentFirstLine":{"magnitude":270,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%8","glyphSymbol":"■","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":324,"unit":"PT"},"indentFirstLine":{"magnitude":306,"unit":"PT"}}])";

constexpr const char* kDecimalLevels = R"([
  {"bulletAlignment":"START","glyphFormat":"%0.","glyphType":"DECIMAL","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"magnitude":18,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%1.","glyphType":"ALPHA","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":72,"unit":"PT"},"indentFirstLine":{"magnitude":54,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%2.","glyphType":"ROMAN","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":108,"unit":"PT"},"indentFirstLine":{"magnitude":90,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%3.","glyphType":"DECIMAL","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":144,"unit":"PT"},"indentFirstLine":{"magnitude":126,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%4.","glyphType":"ALPHA","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":180,"unit":"PT"},"indentFirstLine":{"magnitude":162,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%5.","glyphType":"ROMAN","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":216,"unit":"PT"},"indentFirstLine":{"magnitude":198,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%6.","glyphType":"DECIMAL","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":252,"unit":"PT"},"indentFirstLine":{"magnitude":234,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%7.","glyphType":"ALPHA","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":288,"unit":"PT"},"indentFirstLine":{"magnitude":270,"unit":"PT"}},
  {"bulletAlignment":"START","glyphFormat":"%8.","glyphType":"ROMAN","startNumber":1,"textStyle":{},
   "indentStart":{"magnitude":324,"unit":"PT"},"indentFirstLine":{"magnitude":306,"unit":"PT"}}])";

Json Lists(std::initializer_list<std::pair<const char*, const char*>> lists) {
  Json out = Json::object();
  for (auto [id, levels] : lists) out[id] = {{"listProperties", {{"nestingLevels", J(levels)}}}};
  return out;
}

TEST(CreateParagraphBulletsTest, LeadingTabsBecomeNestingLevels) {
  Document doc = Plain({"a", "\tb", "\t\tc"});  // a1 \n2 | \t3 b4 \n5 | \t6 \t7 c8 \n9
  MustApply(doc, R"([{"createParagraphBullets":{"range":{"startIndex":1,"endIndex":9,"segmentId":""},
                      "bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}}])");
  EXPECT_EQ(Body(R"(
    {"startIndex":1,"endIndex":3,"paragraph":{"elements":[{"startIndex":1,"endIndex":3,"textRun":{"content":"a\n","textStyle":{}}}],
      "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
        "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"magnitude":18,"unit":"PT"}},
      "bullet":{"listId":"kix.list1"}}},
    {"startIndex":3,"endIndex":5,"paragraph":{"elements":[{"startIndex":3,"endIndex":5,"textRun":{"content":"b\n","textStyle":{}}}],
      "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
        "indentStart":{"magnitude":72,"unit":"PT"},"indentFirstLine":{"magnitude":54,"unit":"PT"}},
      "bullet":{"listId":"kix.list1","nestingLevel":1}}},
    {"startIndex":5,"endIndex":7,"paragraph":{"elements":[{"startIndex":5,"endIndex":7,"textRun":{"content":"c\n","textStyle":{}}}],
      "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
        "indentStart":{"magnitude":108,"unit":"PT"},"indentFirstLine":{"magnitude":90,"unit":"PT"}},
      "bullet":{"listId":"kix.list1","nestingLevel":2}}})"),
            Content(doc));
  EXPECT_EQ(Lists({{"kix.list1", kDiscLevels}}), RenderDocument(doc)["lists"]);
}

TEST(CreateParagraphBulletsTest, NumberedPresetLevels) {
  Document doc = Plain({"a"});
  MustApply(doc, R"([{"createParagraphBullets":{"range":{"startIndex":1,"endIndex":2},
                      "bulletPreset":"NUMBERED_DECIMAL_ALPHA_ROMAN"}}])");
  EXPECT_EQ(Lists({{"kix.list1", kDecimalLevels}}), RenderDocument(doc)["lists"]);
}

TEST(CreateParagraphBulletsTest, NewItemsJoinAPrecedingListOfTheSamePreset) {
  struct Case {
    const char* name;
    const char* second_preset;
    int second_start, second_end;
    std::vector<std::string> want_lists;  // list of each paragraph, "" for none
  } cases[] = {
      {"same preset right after: joins", "BULLET_DISC_CIRCLE_SQUARE", 3, 4, {"kix.list1", "kix.list1", ""}},
      {"other preset right after: new list", "NUMBERED_DECIMAL_ALPHA_ROMAN", 3, 4, {"kix.list1", "kix.list2", ""}},
      {"a plain paragraph between: new list", "BULLET_DISC_CIRCLE_SQUARE", 5, 6, {"kix.list1", "", "kix.list2"}},
      {"an item of another list is taken over", "NUMBERED_DECIMAL_ALPHA_ROMAN", 1, 4,
       {"kix.list2", "kix.list2", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Plain({"a", "b", "c"});  // 1-3, 3-5, 5-7
    CountingIds ids;
    auto batch = [&](const std::string& requests) {
      auto r = ApplyBatchUpdate(doc, J(R"({"requests":)" + requests + "}"), Modes{}, ids);
      ASSERT_TRUE(r.has_value()) << r.error().message;
    };
    batch(R"([{"createParagraphBullets":{"range":{"startIndex":1,"endIndex":2},"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}}])");
    batch(R"([{"createParagraphBullets":{"range":{"startIndex":)" + std::to_string(c.second_start) +
          R"(,"endIndex":)" + std::to_string(c.second_end) + R"(},"bulletPreset":")" + c.second_preset + R"("}}])");
    std::vector<std::string> got;
    for (size_t i = 1; i < doc.body.size(); ++i) {
      const Paragraph* p = doc.body[i].paragraph();
      got.push_back(p->bullet ? p->bullet->list_id : "");
    }
    EXPECT_EQ(c.want_lists, got);
  }
}

TEST(DeleteParagraphBulletsTest, NestingLevelStaysVisibleAsIndent) {
  Document doc = Plain({"a", "\t\tb", "c"});
  MustApply(doc, R"([{"createParagraphBullets":{"range":{"startIndex":1,"endIndex":6},"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE"}},
                     {"deleteParagraphBullets":{"range":{"startIndex":1,"endIndex":7}}}])");
  Json content = Content(doc);
  EXPECT_EQ(J(R"({"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
                  "indentStart":{"magnitude":36,"unit":"PT"},"indentFirstLine":{"magnitude":36,"unit":"PT"}})"),
            content[1]["paragraph"]["paragraphStyle"]);
  EXPECT_EQ(J(R"({"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT",
                  "indentStart":{"magnitude":108,"unit":"PT"},"indentFirstLine":{"magnitude":108,"unit":"PT"}})"),
            content[2]["paragraph"]["paragraphStyle"]);
  EXPECT_EQ(J(kNormal), content[3]["paragraph"]["paragraphStyle"]);  // never a list item
  EXPECT_FALSE(content[1]["paragraph"].contains("bullet"));
  EXPECT_FALSE(RenderDocument(doc).contains("lists"));  // no paragraph refers to it any more
}

}  // namespace
}  // namespace skrib::emulator::testing
