// The part of a Google Doc that the program reads from the Docs API, as its
// own records. A decoded Document is never changed: callers hold it by const
// reference, and Blocks hands out views into it.
//
// Every record decodes field by field under the API's JSON keys; unknown keys
// are ignored, and an absent (or null) key leaves the field empty: zero, empty
// text, or no record. Records that the program only tests for presence
// (section break, table, table of contents, horizontal rule, inline object)
// carry no fields.
//
// Positions (StartIndex, EndIndex) count UTF-16 code units, the service's
// index unit; every paragraph ends with a newline that has a position of its
// own. Records built for edits leave them zero.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace skrib::google {

// The font family that marks code, in code paragraphs and in code spans.
inline constexpr std::string_view kMonospaceFont = "Roboto Mono";

struct SectionBreak {};
struct Table {};
struct TableOfContents {};
struct HorizontalRule {};
struct InlineObject {};

struct WeightedFontFamily {
  std::string FontFamily;  // "fontFamily"
};

struct Link {
  std::string URL;  // "url"
};

// Only the presence of Color is looked at (a highlight is refused).
struct Color {};
struct OptionalColor {
  std::optional<google::Color> Color;  // "color"
};

struct TextStyle {
  bool Bold = false;                                             // "bold"
  bool Italic = false;                                           // "italic"
  bool Strikethrough = false;                                    // "strikethrough"
  std::optional<google::WeightedFontFamily> WeightedFontFamily;  // "weightedFontFamily"
  std::optional<google::Link> Link;                              // "link"
  std::optional<OptionalColor> BackgroundColor;                  // "backgroundColor"
};

struct TextRun {
  std::string Content;                         // "content"
  std::optional<google::TextStyle> TextStyle;  // "textStyle"
};

struct ParagraphElement {
  int64_t StartIndex = 0;                                // "startIndex"
  int64_t EndIndex = 0;                                  // "endIndex"
  std::optional<google::TextRun> TextRun;                // "textRun"
  std::optional<google::HorizontalRule> HorizontalRule;  // "horizontalRule"
  std::optional<google::InlineObject> InlineObject;      // "inlineObjectElement"
};

struct Dimension {
  double Magnitude = 0;  // "magnitude"
  std::string Unit;      // "unit"
};

struct ParagraphStyle {
  std::string NamedStyleType;            // "namedStyleType"
  std::optional<Dimension> IndentStart;  // "indentStart"
};

struct Bullet {
  std::string ListID;        // "listId"
  int64_t NestingLevel = 0;  // "nestingLevel"; 0 is the outermost level
};

struct Paragraph {
  std::vector<ParagraphElement> Elements;                // "elements"
  std::optional<google::ParagraphStyle> ParagraphStyle;  // "paragraphStyle"
  std::optional<google::Bullet> Bullet;                  // "bullet"
};

struct StructuralElement {
  int64_t StartIndex = 0;                            // "startIndex"
  int64_t EndIndex = 0;                              // "endIndex"
  std::optional<google::Paragraph> Paragraph;        // "paragraph"
  std::optional<google::SectionBreak> SectionBreak;  // "sectionBreak"
  std::optional<google::Table> Table;                // "table"
  std::optional<TableOfContents> TOC;                // "tableOfContents"
};

struct NestingLevel {
  std::string GlyphType;    // "glyphType"
  std::string GlyphSymbol;  // "glyphSymbol"
};

struct ListProperties {
  std::vector<google::NestingLevel> NestingLevels;  // "nestingLevels"
};

struct List {
  std::optional<google::ListProperties> ListProperties;  // "listProperties"
};

struct Body {
  std::vector<StructuralElement> Content;  // "content"
};

// A Doc block: a non-empty run of consecutive body elements that stands for
// exactly one Markdown block of the Doc's Markdown form. It views the
// document's own elements and lives as long as the document.
using DocBlock = std::span<const StructuralElement>;

struct Document {
  std::string DocumentID;             // "documentId"
  std::string RevisionID;             // "revisionId"
  std::optional<google::Body> Body;   // "body"
  std::map<std::string, List> Lists;  // "lists": list ID -> definition

  // The body cut into blocks, in body order (see blocks.h for the rules).
  // Block k here is Markdown block k of the Doc's Markdown form.
  std::vector<DocBlock> Blocks() const;
};

// Decodes a document as documents.get returns it. Malformed JSON, or a key
// holding a value of the wrong JSON type, is an error.
Result<Document> ParseDocument(std::string_view json);

}  // namespace skrib::google
