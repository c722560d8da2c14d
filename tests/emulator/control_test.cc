#include <fstream>
#include <sstream>

#include "doc_fixture.h"
#include "emulator/editor.h"
#include "server_fixture.h"
#include "testutil/temp_dir.h"

namespace skrib::emulator::testing {
namespace {

Result<void> Edit(Document& doc, std::string_view edits, Modes modes = {}) {
  CountingIds ids;
  return ApplyEdits(doc, J(edits), modes, ids);
}

TEST(EditorTest, InsertTableSplitsTheParagraphAtTheCursor) {
  Document doc = Plain({"ab"});
  ASSERT_TRUE(Edit(doc, R"({"action":"insertTable","index":2,"rows":1,"columns":2})"));
  // "a\n" 1-3, table 3-10 (row 4, cells 5 and 7, end 9), "b\n" 10-12.
  Json content = Content(doc);
  ASSERT_EQ(4u, content.size());
  EXPECT_EQ("a\n", content[1]["paragraph"]["elements"][0]["textRun"]["content"]);
  EXPECT_EQ(3, content[2]["startIndex"]);
  EXPECT_EQ(10, content[2]["endIndex"]);
  EXPECT_EQ(2, content[2]["table"]["columns"]);
  EXPECT_EQ(10, content[3]["startIndex"]);
  EXPECT_EQ("b\n", content[3]["paragraph"]["elements"][0]["textRun"]["content"]);
}

TEST(EditorTest, ImagesRulesAndStyles) {
  Document doc = Plain({"ab", "c"});
  ASSERT_TRUE(Edit(doc, R"([
    {"action":"insertImage","index":1,"uri":"https://img.example/x.png","width":20,"height":10},
    {"action":"insertHorizontalRule","index":5},
    {"action":"setTextStyle","startIndex":2,"endIndex":3,"textStyle":{"italic":true}},
    {"action":"setParagraphStyle","startIndex":1,"endIndex":2,"paragraphStyle":{"namedStyleType":"HEADING_1"}}])"));
  Json rendered = RenderDocument(doc);
  Json p = rendered["body"]["content"][1]["paragraph"];
  EXPECT_EQ(J(R"([{"startIndex":1,"endIndex":2,"inlineObjectElement":{"inlineObjectId":"kix.obj1","textStyle":{}}},
                  {"startIndex":2,"endIndex":3,"textRun":{"content":"a","textStyle":{"italic":true}}},
                  {"startIndex":3,"endIndex":5,"textRun":{"content":"b\n","textStyle":{}}}])"),
            p["elements"]);
  EXPECT_EQ("HEADING_1", p["paragraphStyle"]["namedStyleType"]);
  EXPECT_EQ("https://img.example/x.png",
            rendered["inlineObjects"]["kix.obj1"]["inlineObjectProperties"]["embeddedObject"]["imageProperties"]["contentUri"]);
  EXPECT_TRUE(rendered["body"]["content"][2]["paragraph"]["elements"][0].contains("horizontalRule"));

  ASSERT_TRUE(Edit(doc, R"({"action":"clearTextStyle","startIndex":1,"endIndex":5})"));
  EXPECT_EQ(J("{}"), Content(doc)[1]["paragraph"]["elements"][1]["textRun"]["textStyle"]);
}

TEST(EditorTest, RemoveListTakesTheIndentAway) {
  Document doc = Plain({"a", "b"});
  ASSERT_TRUE(Edit(doc, R"([{"action":"makeList","startIndex":1,"endIndex":4},
                            {"action":"removeList","startIndex":1,"endIndex":2}])"));
  Json content = Content(doc);
  EXPECT_EQ(J(kNormal), content[1]["paragraph"]["paragraphStyle"]);
  EXPECT_FALSE(content[1]["paragraph"].contains("bullet"));
  EXPECT_TRUE(content[2]["paragraph"].contains("bullet"));
}

TEST(EditorTest, EditsApplyAllOrNothing) {
  Document doc = Plain({"ab"});
  auto r = Edit(doc, R"([{"action":"insertText","index":1,"text":"x"},{"action":"insertText","index":9,"text":"y"}])");
  ASSERT_FALSE(r);
  EXPECT_EQ("edits[1] (insertText): Index 9 must be less than the end index of the referenced segment, 5.",
            r.error().message());
  EXPECT_EQ("ab\n", PlainText(doc.body));
  EXPECT_EQ("edits[0] (fly): unknown action", Edit(doc, R"({"action":"fly"})").error().message());
}

using ControlTest = EmulatorFixture;

TEST_F(ControlTest, CreateValidatesAndNormalisesDocsJson) {
  Json doc = Control("POST", "/emulator/documents",
                     J(R"({"documentId":"d1","title":"T","body":{"content":[
                       {"startIndex":99,"endIndex":120,"paragraph":{"elements":[{"textRun":{"content":"hi"}}]}}]}})"));
  EXPECT_EQ(J(R"({"startIndex":1,"endIndex":4,"textRun":{"content":"hi\n","textStyle":{}}})"),
            doc["body"]["content"][1]["paragraph"]["elements"][0]);
  EXPECT_EQ("hi\n", client().Get("/emulator/documents/d1/text")->body);

  auto bad = client().Post("/emulator/documents", R"({"body":{"content":[{"paragraph":{"bullet":{"listId":"x"}}}]}})",
                           "application/json");
  EXPECT_EQ(400, bad->status);
  EXPECT_EQ("body.content[0].paragraph.bullet: list \"x\" is not defined in lists", Parse(bad)["error"]);
  EXPECT_EQ(409, client().Post("/emulator/documents", R"({"documentId":"d1"})", "application/json")->status);
  EXPECT_EQ(400, client().Post("/emulator/documents", R"({"documentId":"../x"})", "application/json")->status);

  Control("DELETE", "/emulator/documents/d1");
  EXPECT_EQ(404, client().Get("/emulator/documents/d1")->status);
}

TEST_F(ControlTest, EditsThroughTheApiIssueANewRevision) {
  Json doc = Control("POST", "/emulator/documents", {{"documentId", "d1"}, {"text", "one"}});
  Json edited = Control("POST", "/emulator/documents/d1/edit", J(R"({"action":"insertText","index":4,"text":" two"})"));
  EXPECT_NE(doc["revisionId"], edited["revisionId"]);
  EXPECT_EQ("one two\n", client().Get("/emulator/documents/d1/text")->body);
  auto bad = client().Post("/emulator/documents/d1/edit", R"({"action":"deleteText","startIndex":1,"endIndex":1})",
                           "application/json");
  EXPECT_EQ(400, bad->status);
  EXPECT_EQ("edits[0] (deleteText): The range should not be empty.", Parse(bad)["error"]);

  // An edit placed from a read of an earlier revision is refused whole.
  Json stale = {{"revision", doc["revisionId"]}, {"edits", J(R"([{"action":"insertText","index":1,"text":"x"}])")}};
  EXPECT_EQ(409, client().Post("/emulator/documents/d1/edit", stale.dump(), "application/json")->status);
  EXPECT_EQ("one two\n", client().Get("/emulator/documents/d1/text")->body);
  Json current = {{"revision", edited["revisionId"]}, {"edits", stale["edits"]}};
  EXPECT_EQ(200, client().Post("/emulator/documents/d1/edit", current.dump(), "application/json")->status);
  EXPECT_EQ("xone two\n", client().Get("/emulator/documents/d1/text")->body);
}

TEST_F(ControlTest, StateSurvivesARestartWithoutTokensInTheClear) {
  skrib::testutil::TempDir dir;
  std::string state = dir.path() + "/state.json";
  Restart(Settings{}, state);
  std::string device_token = SignIn("dev-a");
  std::string access_token = Parse(client().Post("/api/token", Bearer(device_token), "", "application/json"))["access_token"];
  client().Post("/api/syncs", Bearer(device_token), R"({"local_path":"/a.md","google_doc_id":"d1"})", "application/json");
  Control("POST", "/emulator/documents", {{"documentId", "d1"}, {"text", "kept"}});
  Control("PUT", "/emulator/documents/d1/modes", {{"mergeStyle", "second"}});
  Json before = Control("GET", "/emulator/documents/d1");

  Restart(Settings{}, state);
  EXPECT_EQ(before, Control("GET", "/emulator/documents/d1"));
  EXPECT_EQ("second", Control("GET", "/emulator/documents/d1/modes")["mergeStyle"]);
  EXPECT_EQ(1u, Parse(client().Get("/api/syncs", Bearer(device_token)))["syncs"].size());
  EXPECT_EQ(200, client().Get("/v1/documents/d1", Bearer(access_token))->status);

  std::ifstream in(state);
  std::stringstream data;
  data << in.rdbuf();
  EXPECT_EQ(std::string::npos, data.str().find(device_token));
  EXPECT_EQ(std::string::npos, data.str().find(access_token));
}

}  // namespace
}  // namespace skrib::emulator::testing
