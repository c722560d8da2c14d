// Lowering of block-level edits into the requests of one Docs batch update.
//
// lower() maps block indexes to body positions through Document::Blocks(),
// applies the edits from the end of the body towards its start (so that no
// edit moves the positions of one still to come), and writes new content as
// one text insertion followed by the requests that give every inserted
// paragraph and character exactly the style its element asks for.
//
// The service lets inserted text inherit: characters take the text style of
// a neighbouring character, and a paragraph made by a newline copies the
// paragraph style and bullet of the paragraph it splits. So every insertion
// clears what its elements do not set: bullets (deleteParagraphBullets), the
// start indent, and every text style field that could be inherited, before
// the elements' own styles and bullets are applied. No request ever carries
// an empty range (the service refuses the whole batch for one).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "google/document.h"
#include "google/request.h"

namespace skrib::google {

struct LowerOptions {
  // A block replaced by blocks of its own kind is edited in place
  // (edit_in_place.h) rather than deleted and written again.
  bool inPlace = true;
};

// The batch-update requests for `requests`, all made against `document` as
// read. Fails, with nothing to send, when a block range is out of bounds:
// "delete range [%d,%d) out of bounds", "replace range [%d,%d) out of
// bounds", or "insert position %d out of bounds" for a negative At.
Result<std::vector<nlohmann::json>> lower(const Document& document, const std::vector<Request>& requests,
                                          const LowerOptions& options = {});

// Every text style field that inserted text can inherit from its neighbour
// and that the Markdown reader, or the user, would see.
inline constexpr const char* kInheritableTextFields =
    "bold,italic,underline,strikethrough,smallCaps,baselineOffset,weightedFontFamily,link,backgroundColor,"
    "foregroundColor,fontSize";

// The paragraph-style request for paragraphs [start, end) of one style: the
// named style when the element sets one, and the start indent, reset when
// the element sets none; with `resetBorder`, the bottom border too (a
// paragraph split from a rule would otherwise keep the rule's border).
nlohmann::json paragraphStyleRequest(int64_t start, int64_t end, const std::optional<ParagraphStyle>& style,
                                     bool resetBorder = false);

// Where an insertion's text goes relative to the paragraphs around it.
enum class InsertMode {
  // `at` is the start of a paragraph: the new paragraphs go in front of it.
  BeforeParagraph,
  // `at` is a newline that a deletion kept (the body's final newline, or one
  // in front of a section break): the last new paragraph ends with it.
  OntoNewline,
  // `at` is the newline of the paragraph that the new ones follow: a newline
  // is inserted first to end that paragraph, and its old newline ends the
  // last new paragraph. That paragraph keeps its text and style.
  AfterParagraph,
};

// What the paragraph that new paragraphs are split from passes on to them.
struct Inherited {
  // It is a list item: the new paragraphs come out as items of its list
  // until their bullets are removed.
  bool bullet = false;
  // In the AfterParagraph mode, the text style of its newline, which the
  // newline inserted to end it must keep.
  std::optional<TextStyle> newline;
  // Some paragraph of the Doc has a bottom border (a rule) that the new
  // paragraphs may have taken with its style: their borders are reset.
  bool border = false;
};

// The requests that put `elements` at `at`. Only elements with a paragraph
// produce text; each of their paragraphs must end with its newline run.
std::vector<nlohmann::json> renderInsert(int64_t at, std::span<const StructuralElement> elements, InsertMode mode,
                                         const Inherited& from = {});

// renderInsert for elements that may hold tables (lower_tables.cc): the
// paragraphs go in as renderInsert puts them, then each table with
// insertTable in front of the paragraph that follows it, its cells filled
// and its first row pinned as the header. insertTable leaves an empty
// paragraph in front of every table, which reads as nothing.
std::vector<nlohmann::json> renderBlocksInsert(int64_t at, std::span<const StructuralElement> elements,
                                               InsertMode mode, const Inherited& from = {});

// The named style and alignment of the paragraph of a table cell whose
// paragraph starts at `start`, as `p` has them.
nlohmann::json tableCellStyleRequest(int64_t start, const Paragraph& p);

// The requests that write a new cell's text at `at`, the start of its
// empty paragraph (lower_tables.cc).
void fillTableCell(int64_t at, const TableCell& cell, std::vector<nlohmann::json>& out);

// The requests that turn the Docs table `current` (an element of `doc`) into
// `fresh` in place (edit_table.cc): rows and columns that came or went with
// the table row and column requests, and each changed cell edited inside
// itself, so that what the Doc anchors to the other cells stays. Nothing
// when the tables are too unlike (no row in common, or columns and rows
// changed together); the caller then replaces the table whole.
std::optional<std::vector<nlohmann::json>> editTableInPlace(const Document& doc, const StructuralElement& current,
                                                            const StructuralElement& fresh);

// The field names that a text style sets (bold, italic, weightedFontFamily,
// link, in that order) and the matching style object.
struct StyleFields {
  std::vector<std::string> names;
  nlohmann::json style = nlohmann::json::object();
};
StyleFields textStyleFields(const TextStyle& style);

// Field names joined by "," with no spaces.
std::string joinFields(const std::vector<std::string>& names);

// Position of the body's final newline: the last position where text can be
// inserted and the first that is never deleted. 1 for an empty body.
int64_t bodyEnd(const Document& document);

// A range of body positions, [start, end).
struct PosSpan {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const PosSpan&) const = default;
};

// From the first element's start to the last element's end.
PosSpan groupSpan(DocBlock block);

// The positions of blocks [s, e), or nothing when the range is out of
// bounds. An empty range (s == e < number of blocks) is the start of block s.
std::optional<PosSpan> spanOf(const std::vector<PosSpan>& spans, int s, int e);

// {"startIndex": start, "endIndex": end, "segmentId": ""}; the empty segment
// ID names the body.
nlohmann::json rng(int64_t start, int64_t end);

}  // namespace skrib::google
