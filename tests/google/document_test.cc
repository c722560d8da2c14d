#include "google/document.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"

namespace skrib::google {
namespace {

Document parseFixture(const std::string& name) {
  auto text = ReadFile(std::string(SKRIB_SOURCE_DIR) + "/tests/data/docs/" + name);
  EXPECT_TRUE(text.has_value()) << name;
  auto doc = ParseDocument(text.value_or("{}"));
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc.value_or(Document{});
}

TEST(ParseDocument, ReadsWhatTheServiceReturns) {
  Document doc = parseFixture("paragraphs.json");
  EXPECT_EQ(doc.DocumentID, "doc-paragraphs");
  EXPECT_EQ(doc.RevisionID, "ALm37BVc3x_fixture");
  ASSERT_TRUE(doc.Body);
  const auto& content = doc.Body->Content;
  ASSERT_EQ(content.size(), 11u);

  // The leading section break comes without a start index.
  EXPECT_TRUE(content[0].SectionBreak);
  EXPECT_FALSE(content[0].Paragraph);
  EXPECT_EQ(content[0].StartIndex, 0);
  EXPECT_EQ(content[0].EndIndex, 1);

  const Paragraph& heading = *content[2].Paragraph;
  EXPECT_EQ(heading.ParagraphStyle->NamedStyleType, "HEADING_1");
  EXPECT_FALSE(heading.ParagraphStyle->IndentStart);

  // "Hi " {} / "there" bold / ", see " / link / "." / "\n" {}
  const Paragraph& p = *content[3].Paragraph;
  ASSERT_EQ(p.Elements.size(), 6u);
  EXPECT_EQ(p.Elements[0].TextRun->Content, "Hi ");
  ASSERT_TRUE(p.Elements[0].TextRun->TextStyle);  // `textStyle: {}` is a style that sets nothing
  EXPECT_FALSE(p.Elements[0].TextRun->TextStyle->Bold);
  EXPECT_TRUE(p.Elements[1].TextRun->TextStyle->Bold);
  EXPECT_EQ(p.Elements[3].TextRun->TextStyle->Link->URL, "https://example.com/");
  EXPECT_FALSE(p.Elements[3].TextRun->TextStyle->BackgroundColor);
  EXPECT_EQ(p.Elements[5].TextRun->Content, "\n");
  EXPECT_EQ(p.Elements[5].StartIndex, content[3].EndIndex - 1);

  // Soft breaks stay inside the run; positions count UTF-16 units.
  EXPECT_EQ(content[7].Paragraph->Elements[0].TextRun->Content, "line one\vline two");
  const Paragraph& mixed = *content[8].Paragraph;
  EXPECT_EQ(mixed.Elements[4].TextRun->TextStyle->WeightedFontFamily->FontFamily, "Roboto Mono");
  EXPECT_EQ(mixed.Elements[5].EndIndex - mixed.Elements[5].StartIndex, 3);  // " " and U+1F600
}

TEST(ParseDocument, ReadsListsWithNineLevels) {
  Document doc = parseFixture("lists.json");
  ASSERT_EQ(doc.Lists.size(), 3u);
  const List& numbered = doc.Lists.at("kix.num1");
  ASSERT_TRUE(numbered.ListProperties);
  ASSERT_EQ(numbered.ListProperties->NestingLevels.size(), 9u);
  EXPECT_EQ(numbered.ListProperties->NestingLevels[0].GlyphType, "DECIMAL");
  EXPECT_EQ(numbered.ListProperties->NestingLevels[1].GlyphType, "ALPHA");
  const List& bulleted = doc.Lists.at("kix.bul1");
  EXPECT_EQ(bulleted.ListProperties->NestingLevels[0].GlyphType, "");
  EXPECT_EQ(bulleted.ListProperties->NestingLevels[0].GlyphSymbol, "\u25cf");

  const auto& content = doc.Body->Content;
  // nestingLevel 0 is left out of the JSON.
  EXPECT_EQ(content[2].Paragraph->Bullet->ListID, "kix.bul1");
  EXPECT_EQ(content[2].Paragraph->Bullet->NestingLevel, 0);
  EXPECT_EQ(content[3].Paragraph->Bullet->NestingLevel, 1);
  EXPECT_EQ(content[2].Paragraph->ParagraphStyle->IndentStart->Magnitude, 36);
}

TEST(ParseDocument, MarkersAndColours) {
  auto doc = ParseDocument(R"({"body": {"content": [
      {"table": {"rows": 1}}, {"tableOfContents": {}},
      {"paragraph": {"elements": [
          {"horizontalRule": {}},
          {"inlineObjectElement": {"inlineObjectId": "kix.1"}},
          {"textRun": {"content": "x", "textStyle": {"backgroundColor": {"color": {"rgbColor": {}}}}}},
          {"textRun": {"content": "y", "textStyle": {"backgroundColor": {}, "strikethrough": true}}}]}}]}})");
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->Body->Content;
  EXPECT_TRUE(content[0].Table);
  EXPECT_TRUE(content[1].TOC);
  const auto& elements = content[2].Paragraph->Elements;
  EXPECT_TRUE(elements[0].HorizontalRule);
  EXPECT_TRUE(elements[1].InlineObject);
  EXPECT_TRUE(elements[2].TextRun->TextStyle->BackgroundColor->Color);
  EXPECT_FALSE(elements[3].TextRun->TextStyle->BackgroundColor->Color);
  EXPECT_TRUE(elements[3].TextRun->TextStyle->Strikethrough);
}

// Everything a real Doc can hold beyond what the reader writes back is
// decoded, so that the reader can refuse it instead of reading past it.
TEST(ParseDocument, ElementKindsTheReaderRefuses) {
  using Has = bool (*)(const ParagraphElement&);
  struct Case {
    const char* element;
    Has has;
  } cases[] = {
      {R"({"person": {"personId": "p", "personProperties": {"name": "A", "email": "a@x"}}})",
       [](const ParagraphElement& e) { return e.Person.has_value(); }},
      {R"({"richLink": {"richLinkId": "r", "richLinkProperties": {"uri": "https://x"}}})",
       [](const ParagraphElement& e) { return e.RichLink.has_value(); }},
      {R"({"dateElement": {"dateId": "d", "dateElementProperties": {"timestamp": "2026-03-01T00:00:00Z"}}})",
       [](const ParagraphElement& e) { return e.DateElement.has_value(); }},
      {R"({"footnoteReference": {"footnoteId": "f", "footnoteNumber": "1"}})",
       [](const ParagraphElement& e) { return e.FootnoteReference.has_value(); }},
      {R"({"equation": {}})", [](const ParagraphElement& e) { return e.Equation.has_value(); }},
      {R"({"autoText": {"type": "PAGE_NUMBER"}})", [](const ParagraphElement& e) { return e.AutoText.has_value(); }},
      {R"({"pageBreak": {}})", [](const ParagraphElement& e) { return e.PageBreak.has_value(); }},
      {R"({"columnBreak": {}})", [](const ParagraphElement& e) { return e.ColumnBreak.has_value(); }},
      {R"({"futureChip": {}})", [](const ParagraphElement& e) { return e.Unknown; }},
      {R"({"startIndex": 3})", [](const ParagraphElement& e) { return e.Unknown; }},
      {R"({"textRun": {"content": "x"}})", [](const ParagraphElement& e) { return !e.Unknown && !e.Suggestions.Any(); }},
      {R"({"person": {"suggestedInsertionIds": ["s1"]}})",
       [](const ParagraphElement& e) { return e.Suggestions.InsertionIDs == std::vector<std::string>{"s1"}; }},
      {R"({"textRun": {"content": "x", "suggestedDeletionIds": ["s2"]}})",
       [](const ParagraphElement& e) { return e.Suggestions.DeletionIDs == std::vector<std::string>{"s2"}; }},
      {R"({"textRun": {"content": "x", "suggestedTextStyleChanges": {"s3": {"textStyle": {"bold": true}}}}})",
       [](const ParagraphElement& e) { return e.Suggestions.StyleChanges; }},
      {R"({"textRun": {"content": "x", "suggestedTextStyleChanges": {}}})",
       [](const ParagraphElement& e) { return !e.Suggestions.Any(); }},
      {R"({"textRun": {"content": "2", "textStyle": {"baselineOffset": "SUPERSCRIPT"}}})",
       [](const ParagraphElement& e) { return e.TextRun->TextStyle->RaisedOrLowered(); }},
      {R"({"textRun": {"content": "2", "textStyle": {"baselineOffset": "NONE"}}})",
       [](const ParagraphElement& e) { return !e.TextRun->TextStyle->RaisedOrLowered(); }},
      {R"({"textRun": {"content": "x", "textStyle": {"link": {"headingId": "h.1"}}}})",
       [](const ParagraphElement& e) { return e.TextRun->TextStyle->Link->HeadingID == "h.1"; }},
      {R"({"textRun": {"content": "x", "textStyle": {"link": {"bookmark": {"id": "id.1", "tabId": "t.0"}}}}})",
       [](const ParagraphElement& e) {
         const Link& l = *e.TextRun->TextStyle->Link;
         return l.BookmarkID == "id.1" && l.TabID == "t.0" && l.IntoTheDoc();
       }},
      {R"({"textRun": {"content": "x", "textStyle": {"link": {"tabId": "t.1"}}}})",
       [](const ParagraphElement& e) { return e.TextRun->TextStyle->Link->IntoTheDoc(); }},
      {R"({"textRun": {"content": "x", "textStyle": {"link": {"url": "https://x"}}}})",
       [](const ParagraphElement& e) { return !e.TextRun->TextStyle->Link->IntoTheDoc(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto doc = ParseDocument(std::string(R"({"body": {"content": [{"paragraph": {"elements": [)") + c.element +
                             "]}}]}}");
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_TRUE(c.has(doc->Body->Content[0].Paragraph->Elements[0]));
  }
}

TEST(ParseDocument, ParagraphListAndSectionSuggestions) {
  auto doc = ParseDocument(R"({"body": {"content": [
      {"sectionBreak": {"suggestedInsertionIds": ["s0"]}},
      {"paragraph": {"positionedObjectIds": ["kix.pos1"]}},
      {"paragraph": {"suggestedParagraphStyleChanges": {"s1": {}}}},
      {"paragraph": {"suggestedBulletChanges": {"s2": {}}}},
      {"paragraph": {"suggestedPositionedObjectIds": {"s3": {"objectIds": ["kix.pos2"]}}}},
      {"paragraph": {"suggestedParagraphStyleChanges": {}}}]},
    "lists": {"a": {"suggestedInsertionId": "s4"}, "b": {"suggestedDeletionIds": ["s5"]},
              "c": {"suggestedListPropertiesChanges": {"s6": {}}}, "d": {}}})");
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->Body->Content;
  EXPECT_TRUE(content[0].SectionBreak->Suggestions.Any());
  EXPECT_EQ(content[1].Paragraph->PositionedObjectIDs, std::vector<std::string>{"kix.pos1"});
  EXPECT_FALSE(content[1].Paragraph->SuggestedChanges);
  for (int i : {2, 3, 4}) EXPECT_TRUE(content[i].Paragraph->SuggestedChanges) << i;
  EXPECT_FALSE(content[5].Paragraph->SuggestedChanges);
  for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(doc->Lists.at(id).SuggestedChanges) << id;
  EXPECT_FALSE(doc->Lists.at("d").SuggestedChanges);
}

// Read with includeTabsContent, the content sits in the tabs: the first
// tab's is the document's, and every tab (child tabs too) is counted.
TEST(ParseDocument, Tabs) {
  struct Case {
    const char* name;
    const char* json;
    int tabs;
    const char* firstText;
  } cases[] = {
      {"legacy body", R"({"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "a\n"}}]}}]}})", 0,
       "a\n"},
      {"one tab", R"({"tabs": [{"tabProperties": {"tabId": "t.0"}, "documentTab": {
           "body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "a\n"}}]}}]},
           "lists": {"kix.1": {}}}}]})",
       1, "a\n"},
      {"two tabs", R"({"tabs": [
           {"documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "a\n"}}]}}]}}},
           {"documentTab": {"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": "b\n"}}]}}]}}}]})",
       2, "a\n"},
      {"a child tab", R"({"tabs": [{"documentTab": {"body": {"content": [
           {"paragraph": {"elements": [{"textRun": {"content": "a\n"}}]}}]}},
           "childTabs": [{"documentTab": {}}]}]})",
       2, "a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ParseDocument(c.json);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->TabCount, c.tabs);
    ASSERT_TRUE(doc->Body);
    EXPECT_EQ(doc->Body->Content[0].Paragraph->Elements[0].TextRun->Content, c.firstText);
  }
  auto one = ParseDocument(R"({"tabs": [{"documentTab": {"lists": {"kix.1": {}}}}]})");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->Lists.contains("kix.1"));
}

TEST(ParseDocument, AbsentUnknownAndNullKeysLeaveFieldsEmpty) {
  auto empty = ParseDocument("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->Body);
  EXPECT_TRUE(empty->Lists.empty());
  EXPECT_TRUE(empty->Blocks().empty());

  auto doc = ParseDocument(R"({"documentId": "d", "futureField": [1, 2], "body": {"content": [null,
      {"paragraph": {"elements": [null], "bullet": null, "paragraphStyle": {"indentStart": {"unit": "PT"}}}}]},
      "lists": {"kix.a": null}})");
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->Body->Content.size(), 2u);
  EXPECT_FALSE(doc->Body->Content[0].Paragraph);
  const Paragraph& p = *doc->Body->Content[1].Paragraph;
  EXPECT_FALSE(p.Elements[0].TextRun);
  EXPECT_FALSE(p.Bullet);
  EXPECT_EQ(p.ParagraphStyle->IndentStart->Magnitude, 0);  // an indent of 0 reads {"unit": "PT"}
  EXPECT_FALSE(doc->Lists.at("kix.a").ListProperties);
}

TEST(ParseDocument, RefusesMalformedInput) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"body": {"content": [{"paragraph": {"elements": [{"textRun": {"content": 5}}]}}]}})",
       "decode document: body.content[0].paragraph.elements[0].textRun.content: expected a string, found number"},
      {R"({"body": {"content": {}}})", "decode document: body.content: expected an array, found object"},
      {R"({"body": {"content": [{"startIndex": 1.5}]}})",
       "decode document: body.content[0].startIndex: expected an integer, found number"},
      {R"({"body": {"content": [{"paragraph": {"bullet": {"nestingLevel": "1"}}}]}})",
       "decode document: body.content[0].paragraph.bullet.nestingLevel: expected an integer, found string"},
      {R"({"lists": {"kix.a": {"listProperties": {"nestingLevels": [{"glyphType": 3}]}}}})",
       "decode document: lists.kix.a.listProperties.nestingLevels[0].glyphType: expected a string, found number"},
      {R"({"body": {"content": [{"sectionBreak": true}]}})",
       "decode document: body.content[0].sectionBreak: expected an object, found boolean"},
      {"[]", "decode document: expected an object, found array"},
      {R"({"body": {"content": [{"paragraph": {"elements": [{"person": {"suggestedInsertionIds": [1]}}]}}]}})",
       "decode document: body.content[0].paragraph.elements[0].person.suggestedInsertionIds: expected strings, found "
       "number"},
      {R"({"body": {"content": [{"paragraph": {"suggestedBulletChanges": 3}}]}})",
       "decode document: body.content[0].paragraph.suggestedBulletChanges: expected an object, found number"},
      {R"({"tabs": [{"documentTab": {"body": {"content": 1}}}]})",
       "decode document: tabs[0].documentTab.body.content: expected an array, found number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto doc = ParseDocument(c.json);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), c.error);
  }
  for (const char* text : {"", "{", "{\"body\": }", "{} trailing"}) {
    SCOPED_TRACE(text);
    auto doc = ParseDocument(text);
    ASSERT_FALSE(doc);
    EXPECT_TRUE(doc.error().message().starts_with("decode document: ")) << doc.error().message();
  }
}

// The decoder walks the text without a tree: what it skips is still
// checked, and nesting costs no stack.
TEST(ParseDocument, SkippedValuesAreCheckedAndMayNestDeeply) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto doc = ParseDocument(R"({"future": )" + deep + R"(, "documentId": "d"})");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->DocumentID, "d");
  for (const char* text : {R"({"future": [1,, 2]})", R"({"future": {"a" 1}})", "{\"future\": \"\xff\"}"}) {
    SCOPED_TRACE(text);
    auto bad = ParseDocument(text);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().starts_with("decode document: ")) << bad.error().message();
  }
}

// A key given twice holds its last value, as a JSON object would.
TEST(ParseDocument, ARepeatedKeyHoldsItsLastValue) {
  auto doc = ParseDocument(R"({"revisionId": "r1", "body": {"content": [{"startIndex": 1}, {"startIndex": 2}]},
      "revisionId": "r2", "body": {"content": [{"startIndex": 3}]}})");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->RevisionID, "r2");
  ASSERT_EQ(doc->Body->Content.size(), 1u);
  EXPECT_EQ(doc->Body->Content[0].StartIndex, 3);
}

}  // namespace
}  // namespace skrib::google
