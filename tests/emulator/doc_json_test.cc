#include "emulator/doc_json.h"

#include "doc_fixture.h"

namespace skrib::emulator::testing {
namespace {

TEST(DocJsonTest, NewDocumentIsSectionBreakAndOneEmptyParagraph) {
  Document doc = NewDocument("doc1", "Notes", "rev1");
  EXPECT_EQ(J(R"({"documentId":"doc1","title":"Notes","revisionId":"rev1",
    "suggestionsViewMode":"SUGGESTIONS_INLINE",
    "body":{"content":[)" + std::string(kSectionBreak) + R"(,
      {"startIndex":1,"endIndex":2,"paragraph":{
        "elements":[{"startIndex":1,"endIndex":2,"textRun":{"content":"\n","textStyle":{}}}],
        "paragraphStyle":{"namedStyleType":"NORMAL_TEXT","direction":"LEFT_TO_RIGHT"}}}]}})"),
            RenderDocument(doc));
}

TEST(DocJsonTest, TabsLayoutMovesContentIntoFirstTab) {
  Document doc = NewDocument("doc1", "Notes", "rev1");
  Json tabs = RenderDocument(doc, {.tabs = true, .revision = true, .reported_revision = {}});
  EXPECT_FALSE(tabs.contains("body"));
  EXPECT_EQ(RenderDocument(doc)["body"], tabs["tabs"][0]["documentTab"]["body"]);
  EXPECT_EQ("t.0", tabs["tabs"][0]["tabProperties"]["tabId"]);
}

TEST(DocJsonTest, RunsSplitWhereStyleChangesAndMergeWhereEqual) {
  // Input runs are cut arbitrarily; rendering knows only styles.
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[
    {"textRun":{"content":"Hi "}},
    {"textRun":{"content":"the","textStyle":{"bold":true}}},
    {"textRun":{"content":"re","textStyle":{"bold":true,"italic":false}}},
    {"textRun":{"content":"\n"}}]}}]}})");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":10,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":4,"textRun":{"content":"Hi ","textStyle":{}}},
      {"startIndex":4,"endIndex":9,"textRun":{"content":"there","textStyle":{"bold":true}}},
      {"startIndex":9,"endIndex":10,"textRun":{"content":"\n","textStyle":{}}}],
      "paragraphStyle":$N}})"),
            Content(doc));
}

TEST(DocJsonTest, CharactersAboveBmpTakeTwoPositions) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[
    {"textRun":{"content":"a"}},{"textRun":{"content":"😀","textStyle":{"italic":true}}},
    {"textRun":{"content":"b\n"}}]}}]}})");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":6,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":2,"textRun":{"content":"a","textStyle":{}}},
      {"startIndex":2,"endIndex":4,"textRun":{"content":"😀","textStyle":{"italic":true}}},
      {"startIndex":4,"endIndex":6,"textRun":{"content":"b\n","textStyle":{}}}],
      "paragraphStyle":$N}})"),
            Content(doc));
}

// Tables count one position for their start, each row's start, each cell's
// start and their end; non-text elements count one each.
TEST(DocJsonTest, TablesRulesAndImagesTakePositions) {
  Document doc = FromJson(R"({"inlineObjects":{"kix.img":{"inlineObjectProperties":{"embeddedObject":{
      "imageProperties":{"contentUri":"https://example.invalid/a.png"},
      "size":{"width":{"magnitude":10,"unit":"PT"},"height":{"magnitude":5,"unit":"PT"}}}}}},
    "body":{"content":[
    {"paragraph":{"elements":[{"horizontalRule":{}},{"textRun":{"content":"\n"}}]}},
    {"table":{"tableRows":[{"tableCells":[{"content":[{"paragraph":{"elements":[{"textRun":{"content":"x\n"}}]}}]},
                                          {"content":[]}]}]}},
    {"paragraph":{"elements":[{"inlineObjectElement":{"inlineObjectId":"kix.img"}},{"textRun":{"content":"\n"}}]}}]}})");
  Json content = Content(doc);
  ASSERT_EQ(4u, content.size());
  EXPECT_EQ(J(R"([{"startIndex":1,"endIndex":2,"horizontalRule":{"textStyle":{}}},
                  {"startIndex":2,"endIndex":3,"textRun":{"content":"\n","textStyle":{}}}])"),
            content[1]["paragraph"]["elements"]);
  const Json& table = content[2];
  EXPECT_EQ(3, table["startIndex"]);
  EXPECT_EQ(11, table["endIndex"]);  // 3 table, 4 row, 5 cell, 6-7 "x\n", 8 cell, 9 "\n", 10 end
  EXPECT_EQ(1, table["table"]["rows"]);
  EXPECT_EQ(2, table["table"]["columns"]);
  const Json& cells = table["table"]["tableRows"][0]["tableCells"];
  EXPECT_EQ(5, cells[0]["startIndex"]);
  EXPECT_EQ(6, cells[0]["content"][0]["startIndex"]);
  EXPECT_EQ(8, cells[1]["startIndex"]);
  EXPECT_EQ(10, cells[1]["endIndex"]);
  EXPECT_EQ(J(R"({"startIndex":11,"endIndex":12,"inlineObjectElement":{"inlineObjectId":"kix.img","textStyle":{}}})"),
            content[3]["paragraph"]["elements"][0]);
  EXPECT_EQ(J(R"({"kix.img":{"objectId":"kix.img","inlineObjectProperties":{"embeddedObject":{
      "imageProperties":{"contentUri":"https://example.invalid/a.png"},
      "size":{"width":{"magnitude":10,"unit":"PT"},"height":{"magnitude":5,"unit":"PT"}}}}}})"),
            RenderDocument(doc)["inlineObjects"]);
}

TEST(DocJsonTest, ZeroValuesAreLeftOut) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{
    "paragraphStyle":{"namedStyleType":"HEADING_2","indentStart":{"magnitude":0,"unit":"PT"}},
    "elements":[{"textRun":{"content":"x\n","textStyle":{"bold":false,
      "weightedFontFamily":{"fontFamily":"Roboto Mono"},"link":{"url":"https://a.example/"}}}}]}}]}})");
  Json p = Content(doc)[1]["paragraph"];
  EXPECT_EQ(J(R"({"namedStyleType":"HEADING_2","direction":"LEFT_TO_RIGHT","indentStart":{"unit":"PT"}})"),
            p["paragraphStyle"]);
  EXPECT_EQ(J(R"({"weightedFontFamily":{"fontFamily":"Roboto Mono","weight":400},"link":{"url":"https://a.example/"}})"),
            p["elements"][0]["textRun"]["textStyle"]);
  EXPECT_FALSE(RenderDocument(doc).contains("lists"));
}

// What the emulator renders it reads back to the same rendering: the state
// file and the test-control API rely on it.
TEST(DocJsonTest, RenderedDocumentParsesBackUnchanged) {
  Document doc = FromJson(R"({
    "lists":{"kix.l":{"listProperties":{"nestingLevels":[{"glyphType":"DECIMAL","glyphFormat":"%0."}]}}},
    "body":{"content":[
      {"paragraph":{"paragraphStyle":{"namedStyleType":"TITLE","alignment":"CENTER"},
                    "elements":[{"textRun":{"content":"T\n","textStyle":{"fontSize":{"magnitude":20,"unit":"PT"},
                      "foregroundColor":{"color":{"rgbColor":{"red":0.5}}},"backgroundColor":{}}}}]}},
      {"paragraph":{"bullet":{"listId":"kix.l","nestingLevel":0},"elements":[{"textRun":{"content":"one\n"}}]}},
      {"table":{"tableRows":[{"tableCells":[{"content":[]}]}]}},
      {"paragraph":{"elements":[{"pageBreak":{}},{"textRun":{"content":"\n"}}]}}]}})");
  Json first = RenderDocument(doc);
  auto again = ParseDocument(first);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  again->id = doc.id;
  again->revision = doc.revision;
  EXPECT_EQ(first, RenderDocument(*again));
}

TEST(DocJsonTest, ParseNormalisesMissingSectionBreakAndNewline) {
  Document doc = FromJson(R"({"body":{"content":[{"paragraph":{"elements":[{"textRun":{"content":"ab"}}]}}]}})");
  EXPECT_EQ(Body(R"({"startIndex":1,"endIndex":4,"paragraph":{"elements":[
      {"startIndex":1,"endIndex":4,"textRun":{"content":"ab\n","textStyle":{}}}],"paragraphStyle":$N}})"),
            Content(doc));
  EXPECT_EQ(Content(NewDocument("d", "", "r")), Content(FromJson("{}")));
}

TEST(DocJsonTest, ParseRefusesWhatTheModelCannotHold) {
  struct Case {
    const char* name;
    const char* json;
    const char* error;
  } cases[] = {
      {"newline inside a paragraph",
       R"({"body":{"content":[{"paragraph":{"elements":[{"textRun":{"content":"a\nb\n"}}]}}]}})",
       "body.content[0].paragraph.elements[0].textRun: a newline may only end the paragraph"},
      {"bullet of an undefined list",
       R"({"body":{"content":[{"paragraph":{"bullet":{"listId":"kix.x"},"elements":[]}}]}})",
       "body.content[0].paragraph.bullet: list \"kix.x\" is not defined in lists"},
      {"table right after the section break",
       R"({"body":{"content":[{"sectionBreak":{}},{"table":{"tableRows":[{"tableCells":[{}]}]}},{"paragraph":{}}]}})",
       "body.content[1]: a table must follow a paragraph"},
      {"body ending in a table",
       R"({"body":{"content":[{"paragraph":{}},{"table":{"tableRows":[{"tableCells":[{}]}]}}]}})",
       "body.content: must end with a paragraph"},
      {"element of no kind",
       R"({"body":{"content":[{"paragraph":{"elements":[{"startIndex":1,"endIndex":2}]}}]}})",
       "body.content[0].paragraph.elements[0]: needs textRun or another element kind"},
      {"suggestion ids that are no strings",
       R"({"body":{"content":[{"paragraph":{"elements":[{"person":{"suggestedInsertionIds":[1]}}]}}]}})",
       "body.content[0].paragraph.elements[0].person.suggestedInsertionIds: must be an array of strings"},
      {"a child tab", R"({"tabs":[{"documentTab":{},"childTabs":[{"documentTab":{}}]}]})",
       "tabs[0].childTabs: the emulator models top-level tabs only"},
      {"two kinds in one element", R"({"body":{"content":[{"paragraph":{},"sectionBreak":{}}]}})",
       "body.content[0]: needs exactly one of paragraph, sectionBreak, table, tableOfContents"},
      {"bad named style",
       R"({"body":{"content":[{"paragraph":{"paragraphStyle":{"namedStyleType":"HEADING_9"}}}]}})",
       "body.content[0].paragraph.paragraphStyle: Invalid value at 'namedStyleType', \"HEADING_9\""},
      {"ragged table",
       R"({"body":{"content":[{"paragraph":{}},{"table":{"tableRows":[{"tableCells":[{}]},{"tableCells":[{},{}]}]}},{"paragraph":{}}]}})",
       "body.content[1].table.tableRows[1]: rows must have equal cell counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ParseDocument(J(c.json));
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(c.error, doc.error().message());
  }
}

}  // namespace
}  // namespace skrib::emulator::testing
