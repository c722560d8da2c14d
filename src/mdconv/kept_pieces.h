// Kept pieces: what a Doc holds in a line that the file cannot make (a
// smart chip, an image, an equation, a page or column break, auto text, a
// footnote reference, an element of a kind this program does not know).
// Each stays in the Doc untouched and stands in the file, at its place, as a
// placeholder: its text between "⟦" and "⟧", read as one span with nothing
// in it parsed. The text is what the Doc shows where the service gives it:
//
//   ⟦@Jane Doe, jane@example.com⟧     a person ("⟦@jane@example.com⟧" unnamed)
//   ⟦link: Budget 2027, https://…⟧    a rich link (a Drive file, an event)
//   ⟦date: Dec 18, 2026⟧              a date
//   ⟦image: a red barn⟧               an inline image, by its description
//   ⟦equation⟧  ⟦page break⟧  ⟦column break⟧  ⟦footnote 3⟧
//   ⟦page number⟧  ⟦page count⟧  ⟦auto text⟧  ⟦doc element⟧ (any other)
//
// The text holds no character that Markdown, a pipe table or the brackets
// give a meaning ("<>*_~[]`\|⟦⟧" become spaces, runs of white space one
// space), so it reads the same in every viewer.
//
// In the file a placeholder can stay, and nothing happens, or be deleted
// whole, and its element is deleted in the Doc. The placeholders of a
// stretch of the file must be, in order, pieces of the Doc stretch it
// replaces with the same text; anything else (a placeholder edited, copied,
// moved elsewhere or typed anew) is refused.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

inline constexpr std::string_view kPieceOpen = "\u27e6";
inline constexpr std::string_view kPieceClose = "\u27e7";

// An element that is neither text nor a horizontal rule.
bool isKeptPiece(const google::ParagraphElement& e);
// The placeholder's text, between the brackets.
std::string pieceText(const google::ParagraphElement& e);

// A block the file cannot make, kept whole: a paragraph of its placeholder
// alone, "⟦table of contents⟧", or for a Docs table that no pipe table can
// say "⟦table: 3×4, merged cells⟧" (rows × columns, and why). Deleting the
// line deletes the block; its placeholder holds no piece of a line, so any
// other change of it is refused as a placeholder no piece stands behind.
Node blockPiece(std::string text);
// The placeholder of a Docs table refused for `reason`, or nothing for a
// table of no cells, which stays refused.
std::optional<Node> tablePiece(const google::Table& table, std::string_view reason);
// Whether the parser takes `text`, found between the brackets, as a
// placeholder's: not empty, and no line end or opening bracket in it.
bool isPieceText(std::string_view text);

// The kept pieces of Doc elements, in body order.
std::vector<const google::ParagraphElement*> piecesOf(std::span<const google::StructuralElement> elements);
// The placeholder texts of a node, in the order of its text.
std::vector<std::string> placeholdersOf(const Node& node);

// Whether a span of the node that is no placeholder holds bracketed text
// (a placeholder made bold, put in a link or a code span): it would reach
// the Doc as text, its piece lost.
bool holdsBracketedText(const Node& node);

// For each of `file`'s placeholders, in order, the piece of `doc` it keeps;
// or the index of the first placeholder that is no such piece.
struct KeptPieces {
  std::vector<const google::ParagraphElement*> kept;
  std::optional<size_t> stray;
};
KeptPieces keepInOrder(std::span<const google::ParagraphElement* const> doc, std::span<const std::string> file);

// Puts the kept pieces, in order, where the writer left an element of no
// kind for each placeholder in `elements`.
void putPiecesBack(std::vector<google::StructuralElement>& elements,
                   std::span<const google::ParagraphElement* const> kept, size_t& next);

// The refusal of a placeholder no piece of the Doc stands behind.
inline constexpr const char* kStrayPlaceholder =
    "placeholder changed: put it back as it was or delete it whole";

}  // namespace skrib::mdconv
