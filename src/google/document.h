// The part of a Google Doc that the program reads from the Docs API, as its
// own records. A decoded Document is never changed: callers hold it by const
// reference, and Blocks hands out views into it.
//
// Every record decodes field by field under the API's JSON keys; unknown keys
// are ignored, and an absent (or null) key leaves the field empty: zero, empty
// text, or no record. Records that the program only tests for presence
// (table, table of contents, and the paragraph elements other than text runs)
// carry no fields of their own; a table is read down to its cells.
//
// Whatever the reader cannot write back is still decoded, so that it can be
// refused instead of read past: every kind of paragraph element, pending
// suggestions, links into the Doc itself, raised and lowered text, floating
// objects and further tabs.
//
// Positions (StartIndex, EndIndex) count UTF-16 code units, the service's
// index unit; every paragraph ends with a newline that has a position of its
// own. Records built for edits leave them zero.
#pragma once

#include <cstdint>
#include <istream>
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

// The suggestions pending on a piece of the Doc: another editor's proposed
// insertion, deletion or style change, not yet accepted or rejected.
struct Suggestions {
  std::vector<std::string> InsertionIDs;  // "suggestedInsertionIds"
  std::vector<std::string> DeletionIDs;   // "suggestedDeletionIds"
  bool StyleChanges = false;              // "suggestedTextStyleChanges" holds an entry

  bool Any() const { return !InsertionIDs.empty() || !DeletionIDs.empty() || StyleChanges; }
  bool operator==(const Suggestions&) const = default;
};

struct SectionBreak {
  google::Suggestions Suggestions;
  bool operator==(const SectionBreak&) const = default;
};
struct StructuralElement;
struct TableCell {
  int64_t StartIndex = 0;                   // "startIndex"
  int64_t EndIndex = 0;                     // "endIndex"
  std::vector<StructuralElement> Content;  // "content"
  // "tableCellStyle": a merged cell spans more than one row or column.
  int64_t RowSpan = 1;     // "rowSpan"
  int64_t ColumnSpan = 1;  // "columnSpan"
  // Written out by hand, out of line: clang 16 recurses without end when it
  // instantiates a defaulted comparison through the nested optional and
  // vectors of a table.
  bool operator==(const TableCell&) const;
};
struct TableRow {
  int64_t StartIndex = 0;        // "startIndex"
  int64_t EndIndex = 0;          // "endIndex"
  std::vector<TableCell> Cells;  // "tableCells"
  bool Header = false;           // "tableRowStyle" "tableHeader"
  bool operator==(const TableRow&) const = default;
};
struct Table {
  std::vector<TableRow> Rows;  // "tableRows"
  bool operator==(const Table&) const = default;
};
struct TableOfContents {
  bool operator==(const TableOfContents&) const = default;
};

// The paragraph elements other than text runs. Of each only what the file
// shows in its place is read (see mdconv's kept pieces); the element itself
// is never written.
struct HorizontalRule {
  bool operator==(const HorizontalRule&) const = default;
};
struct InlineObject {  // "inlineObjectElement": an image or drawing in the line
  std::string ObjectID;  // "inlineObjectId", a key of Document::InlineObjects
  // The object's description there, or its title when it has none.
  std::string Description;
  bool operator==(const InlineObject&) const = default;
};
struct Person {  // a person chip, "personProperties"
  std::string Name;   // "name"
  std::string Email;  // "email"
  bool operator==(const Person&) const = default;
};
struct RichLink {  // a chip for a Drive file, calendar event or the like, "richLinkProperties"
  std::string Title;  // "title"
  std::string URI;    // "uri"
  bool operator==(const RichLink&) const = default;
};
struct DateElement {  // a date chip
  std::string DisplayText;  // "dateElementProperties" "displayText"
  bool operator==(const DateElement&) const = default;
};
struct FootnoteReference {
  std::string Number;  // "footnoteNumber"
  bool operator==(const FootnoteReference&) const = default;
};
struct Equation {
  bool operator==(const Equation&) const = default;
};
struct AutoText {  // a page number or page count
  std::string Type;  // "type": "PAGE_NUMBER", "PAGE_COUNT"
  bool operator==(const AutoText&) const = default;
};
struct PageBreak {
  bool operator==(const PageBreak&) const = default;
};
struct ColumnBreak {
  bool operator==(const ColumnBreak&) const = default;
};

struct WeightedFontFamily {
  std::string FontFamily;  // "fontFamily"
  bool operator==(const WeightedFontFamily&) const = default;
};

// A link to a web address, or to a place in the Doc itself: a heading, a
// bookmark or a tab. The latter have no URL.
struct Link {
  Link() = default;
  // A link to a web address.
  explicit Link(std::string url) : URL(std::move(url)) {}

  std::string URL;         // "url"
  std::string HeadingID;   // "headingId", or "heading" {"id"}
  std::string BookmarkID;  // "bookmarkId", or "bookmark" {"id"}
  std::string TabID;       // "tabId", or the tab of "heading" or "bookmark"

  bool IntoTheDoc() const { return !HeadingID.empty() || !BookmarkID.empty() || !TabID.empty(); }
  bool operator==(const Link&) const = default;
};

// Only the presence of Color is looked at.
struct Color {
  bool operator==(const Color&) const = default;
};
struct OptionalColor {
  std::optional<google::Color> Color;  // "color"
  bool operator==(const OptionalColor&) const = default;
};

struct TextStyle {
  bool Bold = false;                                             // "bold"
  bool Italic = false;                                           // "italic"
  bool Strikethrough = false;                                    // "strikethrough"
  std::optional<google::WeightedFontFamily> WeightedFontFamily;  // "weightedFontFamily"
  std::optional<google::Link> Link;                              // "link"
  std::optional<OptionalColor> BackgroundColor;                  // "backgroundColor"
  // "SUPERSCRIPT" or "SUBSCRIPT" raise or lower the text; empty,
  // "NONE" and "BASELINE_OFFSET_UNSPECIFIED" leave it on the line.
  std::string BaselineOffset;  // "baselineOffset"

  bool RaisedOrLowered() const { return BaselineOffset == "SUPERSCRIPT" || BaselineOffset == "SUBSCRIPT"; }
  bool operator==(const TextStyle&) const = default;
};

struct TextRun {
  std::string Content;                         // "content"
  std::optional<google::TextStyle> TextStyle;  // "textStyle"
  bool operator==(const TextRun&) const = default;
};

// Exactly one kind is set in a well-formed element; an element of a kind
// this program does not know has none set and Unknown true.
struct ParagraphElement {
  int64_t StartIndex = 0;                                      // "startIndex"
  int64_t EndIndex = 0;                                        // "endIndex"
  std::optional<google::TextRun> TextRun;                      // "textRun"
  std::optional<google::HorizontalRule> HorizontalRule;        // "horizontalRule"
  std::optional<google::InlineObject> InlineObject;            // "inlineObjectElement"
  std::optional<google::Person> Person;                        // "person"
  std::optional<google::RichLink> RichLink;                    // "richLink"
  std::optional<google::DateElement> DateElement;              // "dateElement"
  std::optional<google::FootnoteReference> FootnoteReference;  // "footnoteReference"
  std::optional<google::Equation> Equation;                    // "equation"
  std::optional<google::AutoText> AutoText;                    // "autoText"
  std::optional<google::PageBreak> PageBreak;                  // "pageBreak"
  std::optional<google::ColumnBreak> ColumnBreak;              // "columnBreak"
  bool Unknown = false;
  // The suggestions on whichever kind the element holds.
  google::Suggestions Suggestions;

  bool operator==(const ParagraphElement&) const = default;
};

struct Dimension {
  double Magnitude = 0;  // "magnitude"
  std::string Unit;      // "unit"
  bool operator==(const Dimension&) const = default;
};

// Only the width is read: a border of width 0 is not drawn. Whoever writes
// one sets its other fields (the service takes a border only whole).
struct ParagraphBorder {
  std::optional<Dimension> Width;  // "width"
  bool operator==(const ParagraphBorder&) const = default;
};

struct ParagraphStyle {
  std::string NamedStyleType;                    // "namedStyleType"
  std::optional<Dimension> IndentStart;          // "indentStart"
  std::optional<ParagraphBorder> BorderBottom;   // "borderBottom"
  // "START", "CENTER", "END" or "JUSTIFIED"; empty when the paragraph takes
  // its parent's, as the service reports any value equal to it.
  std::string Alignment;  // "alignment"
  bool operator==(const ParagraphStyle&) const = default;
};

struct Bullet {
  std::string ListID;        // "listId"
  int64_t NestingLevel = 0;  // "nestingLevel"; 0 is the outermost level
  bool operator==(const Bullet&) const = default;
};

struct Paragraph {
  std::vector<ParagraphElement> Elements;                // "elements"
  std::optional<google::ParagraphStyle> ParagraphStyle;  // "paragraphStyle"
  std::optional<google::Bullet> Bullet;                  // "bullet"
  // Objects anchored to the paragraph but placed freely on the page.
  std::vector<std::string> PositionedObjectIDs;  // "positionedObjectIds"
  // A suggested change of the paragraph's style, bullet or floating objects
  // ("suggestedParagraphStyleChanges", "suggestedBulletChanges",
  // "suggestedPositionedObjectIds" holding an entry).
  bool SuggestedChanges = false;

  bool operator==(const Paragraph&) const = default;
};

struct StructuralElement {
  int64_t StartIndex = 0;                            // "startIndex"
  int64_t EndIndex = 0;                              // "endIndex"
  std::optional<google::Paragraph> Paragraph;        // "paragraph"
  std::optional<google::SectionBreak> SectionBreak;  // "sectionBreak"
  std::optional<google::Table> Table;                // "table"
  std::optional<TableOfContents> TOC;                // "tableOfContents"
  bool operator==(const StructuralElement&) const = default;
};

struct NestingLevel {
  std::string GlyphType;    // "glyphType"
  std::string GlyphSymbol;  // "glyphSymbol"
  bool operator==(const NestingLevel&) const = default;
};

struct ListProperties {
  std::vector<google::NestingLevel> NestingLevels;  // "nestingLevels"
  bool operator==(const ListProperties&) const = default;
};

struct List {
  std::optional<google::ListProperties> ListProperties;  // "listProperties"
  // A suggested list, a suggested removal of it or a suggested change of its
  // levels ("suggestedInsertionId", "suggestedDeletionIds",
  // "suggestedListPropertiesChanges").
  bool SuggestedChanges = false;
  bool operator==(const List&) const = default;
};

// An image or drawing, "embeddedObject": only the words it carries.
struct EmbeddedObject {
  std::string Description;  // "description", the alt text
  std::string Title;        // "title"
  bool operator==(const EmbeddedObject&) const = default;
};

struct Body {
  std::vector<StructuralElement> Content;  // "content"
  bool operator==(const Body&) const = default;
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
  // "inlineObjects": object ID -> what "inlineObjectProperties" gives of it.
  std::map<std::string, EmbeddedObject> InlineObjects;
  // Read with includeTabsContent, the content comes in "tabs": Body and
  // Lists are then those of the first tab, and TabCount counts every tab,
  // nested ones too. Read without it, TabCount is 0.
  int TabCount = 0;

  bool operator==(const Document&) const = default;

  // The body cut into blocks, in body order (see blocks.h for the rules).
  // Block k here is Markdown block k of the Doc's Markdown form.
  std::vector<DocBlock> Blocks() const;
};

// Decodes a document as documents.get returns it. Malformed JSON, or a key
// holding a value of the wrong JSON type, is an error.
Result<Document> ParseDocument(std::string_view json);
// The same, read from a stream as it comes: the text is never held whole.
Result<Document> ParseDocument(std::istream& json);

}  // namespace skrib::google
