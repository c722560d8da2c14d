// What real Docs hold beyond the text and styles skrib writes: chips,
// footnotes, breaks, suggestions, checklists, links into the Doc, several
// tabs, and a user who may only read.
#include <filesystem>

#include "base/atomic_file.h"
#include "doc_fixture.h"
#include "server_fixture.h"

namespace skrib::emulator::testing {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SKRIB_SOURCE_DIR) / "tests/data/docs";

Json Fixture(const std::filesystem::path& path) {
  auto text = ReadFile(path.string());
  EXPECT_TRUE(text.has_value()) << path;
  return Json::parse(text.value_or("{}"));
}

// The golden documents are documents.get replies; the emulator takes each
// in and renders it back exactly, every key of every element included.
TEST(RealDocKindsTest, GoldenDocumentsRenderBackExactly) {
  for (const char* name :
       {"kept_person_chip", "kept_rich_link", "kept_date_chip", "kept_footnote", "kept_equation",
        "kept_auto_text", "kept_page_break", "kept_column_break", "refused_suggested_replacement",
        "refused_suggested_style", "refused_suggested_heading", "checklist", "refused_heading_link",
        "refused_bookmark_link", "refused_superscript", "refused_subscript", "list_heading",
        "refused_floating_image", "several_tabs", "one_tab"}) {
    SCOPED_TRACE(name);
    Json fixture = Fixture(kFixtures / (std::string(name) + ".json"));
    auto doc = ParseDocument(fixture);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    RenderOptions options;
    options.tabs = fixture.contains("tabs");
    Json rendered = RenderDocument(*doc, options);
    for (const char* key : {"body", "tabs", "lists", "inlineObjects", "footnotes", "positionedObjects"}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(fixture.value(key, Json()), rendered.value(key, Json()));
    }
  }
}

// An element of a kind the emulator does not know is held whole, and every
// element that is no text keeps the width its Doc gave it (an equation takes
// several positions): edits around them are placed by those widths, and a
// deletion covering one removes it.
TEST(RealDocKindsTest, UnknownKindsAndGivenWidthsAreKept) {
  Document doc = FromJson(R"({"body":{"content":[
    {"startIndex":1,"endIndex":19,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":3,"textRun":{"content":"a "}},
      {"startIndex":3,"endIndex":13,"equation":{}},
      {"startIndex":13,"endIndex":14,"dropdown":{"dropdownId":"d.1","textStyle":{}}},
      {"startIndex":14,"endIndex":19,"textRun":{"content":" end\n"}}]}}]}})");
  Json elements = Content(doc)[1]["paragraph"]["elements"];
  ASSERT_EQ(4u, elements.size()) << elements.dump();
  EXPECT_EQ(J(R"({"startIndex":3,"endIndex":13,"equation":{}})"), elements[1]);
  EXPECT_EQ(J(R"({"startIndex":13,"endIndex":14,"dropdown":{"dropdownId":"d.1","textStyle":{}}})"), elements[2]);
  EXPECT_EQ(19, elements[3]["endIndex"]);

  MustApply(doc, R"([{"insertText":{"location":{"index":15},"text":"the "}},
                     {"deleteContentRange":{"range":{"startIndex":13,"endIndex":14}}}])");
  elements = Content(doc)[1]["paragraph"]["elements"];
  ASSERT_EQ(3u, elements.size()) << elements.dump();
  EXPECT_EQ(J(R"({"startIndex":3,"endIndex":13,"equation":{}})"), elements[1]);
  EXPECT_EQ(" the end\n", elements[2]["textRun"]["content"]);
  EXPECT_EQ(22, elements[2]["endIndex"]);
  // An index inside the equation is no place for text.
  EXPECT_TRUE(Apply(doc, R"([{"insertText":{"location":{"index":5},"text":"x"}}])").has_value());
}

// documents.get writes its reply as text without building the tree; it
// must be the tree's dump exactly, for every kind of document and layout,
// also when a string of the document looks like the writer's own marker.
TEST(RealDocKindsTest, RepliesWrittenAsTextEqualTheTreesDump) {
  std::vector<Document> docs;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".json") continue;
    auto doc = ParseDocument(Fixture(entry.path()));
    if (!doc) continue;  // a shape the emulator does not hold
    doc->title = entry.path().filename().string();
    docs.push_back(std::move(*doc));
  }
  ASSERT_GT(docs.size(), 10u);
  Document tricky = FromJson(R"({"body":{"content":[
    {"paragraph":{"elements":[{"textRun":{"content":"a\u0001spliced\u00010\u0001spliced\u0001\n"}}],
                  "positionedObjectIds":["\u0001spliced\u00010\u0001spliced\u0001"]}}]}})");
  tricky.title = "\x01spliced\x010\x01spliced\x01";
  docs.push_back(tricky);
  for (const Document& doc : docs) {
    SCOPED_TRACE(doc.title);
    for (bool tabs : {false, true}) {
      for (bool revision : {false, true}) {
        RenderOptions options{.tabs = tabs, .revision = revision, .reported_revision = {}};
        EXPECT_EQ(RenderDocument(doc, options).dump(), RenderDocumentText(doc, options));
      }
    }
  }
}

// A chip, like every element that is not text, takes one position: text
// around it moves by one, and a deletion that covers it removes it.
TEST(RealDocKindsTest, AChipIsOneCharacter) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[
      {"textRun":{"content":"Meet "}},
      {"person":{"personId":"p1","personProperties":{"name":"Alice","email":"alice@example.com"}}},
      {"textRun":{"content":" now\n"}}]}}]}})");
  MustApply(doc, R"([{"insertText":{"location":{"index":7},"text":","}},
                     {"updateTextStyle":{"range":{"startIndex":6,"endIndex":7},"textStyle":{"bold":true},"fields":"bold"}}])");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":13,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":6,"textRun":{"content":"Meet ","textStyle":{}}},
      {"startIndex":6,"endIndex":7,"person":{"personId":"p1","personProperties":{"name":"Alice","email":"alice@example.com"},
                                              "textStyle":{"bold":true}}},
      {"startIndex":7,"endIndex":13,"textRun":{"content":", now\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
  MustApply(doc, R"([{"deleteContentRange":{"range":{"startIndex":5,"endIndex":8}}}])");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":10,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":10,"textRun":{"content":"Meet now\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
}

// Runs split where their suggestions differ; text typed beside a suggestion
// is no part of it, and deleting part of a suggested run keeps the rest.
TEST(RealDocKindsTest, SuggestionsStayOnTheirOwnText) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[
      {"textRun":{"content":"cat","suggestedDeletionIds":["s1"]}},
      {"textRun":{"content":"dog","suggestedInsertionIds":["s1"]}},
      {"textRun":{"content":"\n"}}]}}]}})");
  MustApply(doc, R"([{"deleteContentRange":{"range":{"startIndex":6,"endIndex":7}}},
                     {"insertText":{"location":{"index":6},"text":"!"}}])");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":8,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":4,"textRun":{"content":"cat","textStyle":{},"suggestedDeletionIds":["s1"]}},
      {"startIndex":4,"endIndex":6,"textRun":{"content":"do","textStyle":{},"suggestedInsertionIds":["s1"]}},
      {"startIndex":6,"endIndex":8,"textRun":{"content":"!\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
}

TEST(RealDocKindsTest, ChecklistPresetNamesNoGlyph) {
  Document doc = Plain({"milk", "eggs"});
  MustApply(doc, R"([{"createParagraphBullets":{"range":{"startIndex":1,"endIndex":10},"bulletPreset":"BULLET_CHECKBOX"}}])");
  Json lists = RenderDocument(doc)["lists"];
  ASSERT_EQ(1u, lists.size());
  Json levels = lists.begin().value()["listProperties"]["nestingLevels"];
  ASSERT_EQ(9u, levels.size());
  for (const Json& level : levels) {
    EXPECT_EQ("GLYPH_TYPE_UNSPECIFIED", level["glyphType"]);
    EXPECT_FALSE(level.contains("glyphSymbol"));
  }
}

using RealDocRoutesTest = EmulatorFixture;

const char* kTwoTabs = R"({"documentId":"tabs","tabs":[
    {"tabProperties":{"tabId":"t.0","title":"Notes"},"documentTab":{"body":{"content":[
        {"paragraph":{"elements":[{"textRun":{"content":"first\n"}}]}}]}}},
    {"tabProperties":{"tabId":"t.9","title":"Later","index":1},"documentTab":{"body":{"content":[
        {"paragraph":{"elements":[{"textRun":{"content":"second\n"}}]}}]}}}]})";

// Every tab is listed with includeTabsContent; without it the first tab
// fills the body. Writes go to the first tab.
TEST_F(RealDocRoutesTest, SeveralTabs) {
  Control("POST", "/emulator/documents", J(kTwoTabs));
  auto h = Bearer(AccessToken());
  Json legacy = Parse(client().Get("/v1/documents/tabs", h));
  EXPECT_FALSE(legacy.contains("tabs"));
  EXPECT_EQ("first\n", legacy["body"]["content"][1]["paragraph"]["elements"][0]["textRun"]["content"]);

  auto r = client().Post("/v1/documents/tabs:batchUpdate", h,
                         R"({"requests":[{"insertText":{"location":{"index":1},"text":"the "}}]})", "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(200, r->status) << r->body;
  Json tabs = Parse(client().Get("/v1/documents/tabs?includeTabsContent=true", h))["tabs"];
  ASSERT_EQ(2u, tabs.size());
  EXPECT_EQ(J(R"({"tabId":"t.0","title":"Notes"})"), tabs[0]["tabProperties"]);
  EXPECT_EQ(J(R"({"tabId":"t.9","title":"Later","index":1})"), tabs[1]["tabProperties"]);
  auto text = [&](int tab) {
    return tabs[tab]["documentTab"]["body"]["content"][1]["paragraph"]["elements"][0]["textRun"]["content"];
  };
  EXPECT_EQ("the first\n", text(0));
  EXPECT_EQ("second\n", text(1));
}

// A user who may only comment or read gets the document without its
// revision and every batch refused, as the service answers.
TEST_F(RealDocRoutesTest, OnlyAWriterMayEdit) {
  Control("POST", "/emulator/documents", {{"documentId", "d"}, {"text", "hello"}});
  auto h = Bearer(AccessToken());
  const std::string batch = R"({"requests":[{"insertText":{"location":{"index":1},"text":"x"}}]})";
  struct Step {
    const char* access;
    int status;
  } steps[] = {{"reader", 403}, {"commenter", 403}, {"writer", 200}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.access);
    EXPECT_EQ(J(std::string(R"({"access":")") + step.access + "\"}"),
              Control("PUT", "/emulator/documents/d/access", {{"access", step.access}}));
    EXPECT_EQ(J(std::string(R"({"access":")") + step.access + "\"}"), Control("GET", "/emulator/documents/d/access"));
    Json doc = Parse(client().Get("/v1/documents/d", h));
    EXPECT_EQ(step.status == 200, doc.contains("revisionId"));
    // Suggestions inline are for those who may comment or edit.
    auto inline_view = client().Get("/v1/documents/d?suggestionsViewMode=SUGGESTIONS_INLINE", h);
    ASSERT_TRUE(inline_view);
    EXPECT_EQ(std::string(step.access) == "reader" ? 403 : 200, inline_view->status);
    auto r = client().Post("/v1/documents/d:batchUpdate", h, batch, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(step.status, r->status);
    if (step.status == 403) {
      EXPECT_EQ(J(R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})"),
                Parse(r));
    }
  }
  EXPECT_EQ("xhello\n", client().Get("/emulator/documents/d/text")->body);

  auto bad = client().Put("/emulator/documents/d/access", R"({"access":"owner"})", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(400, bad->status);
  auto missing = client().Put("/emulator/documents/none/access", R"({"access":"reader"})", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(404, missing->status);
}

TEST_F(RealDocRoutesTest, TabsAndAccessSurviveARestart) {
  const std::string state = ::testing::TempDir() + "/real_doc_kinds_state.json";
  std::filesystem::remove(state);
  Restart(Settings{}, state);
  Json created = J(kTwoTabs);
  created["access"] = "commenter";
  Control("POST", "/emulator/documents", created);
  Restart(Settings{}, state);
  EXPECT_EQ(J(R"({"access":"commenter"})"), Control("GET", "/emulator/documents/tabs/access"));
  auto h = Bearer(AccessToken());
  Json tabs = Parse(client().Get("/v1/documents/tabs?includeTabsContent=true", h))["tabs"];
  ASSERT_EQ(2u, tabs.size());
  EXPECT_EQ("Later", tabs[1]["tabProperties"]["title"]);
  std::filesystem::remove(state);
}

}  // namespace
}  // namespace skrib::emulator::testing
