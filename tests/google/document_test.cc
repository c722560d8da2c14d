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

}  // namespace
}  // namespace skrib::google
