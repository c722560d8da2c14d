// Cutting a document body into blocks, each a run of consecutive structural
// elements that stands for exactly one Markdown block of the document's
// Markdown form. Block indexes are what the block edits and the lowering
// speak; the Markdown reader (mdconv) forms its nodes with these same tests,
// so the two sides cannot drift apart.
//
// The grouping, walking the body from its first element:
//   - a section break belongs to no block;
//   - a blank paragraph (isBlankParagraph) belongs to no block: its Markdown
//     form is empty, so it has no Markdown block to stand for;
//   - a bulleted paragraph starts a block that takes every directly following
//     bulleted paragraph of the same list ID (nesting levels do not matter);
//   - else a code paragraph starts a block of directly following code
//     paragraphs, and a quote paragraph one of quote paragraphs;
//   - anything else is a block by itself.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"

namespace skrib::google {

// A zero width space standing alone in a run marks what a Doc cannot
// otherwise hold: alone in a formatted run, a Markdown span with that format
// and no text (an empty link, "``", "****"); alone in a plain run, the
// boundary between two spans of equal format, which the Doc would otherwise
// merge into one run. The Markdown reader reads both back and shows neither.
//
// Text that is itself nothing but zero width spaces, in a run of its own, is
// written with one mark more: a run of n marks stands for n - 1 zero width
// spaces of text, so a user's own zero width space is never taken for a mark.
inline constexpr std::string_view kBoundaryMark = "\u200b";

// The text holds at least one boundary mark and nothing else.
bool onlyBoundaryMarks(std::string_view text);

// The named styles "HEADING_1" to "HEADING_6".
bool hasHeadingStyle(const Paragraph& p);

// A line of code: no bullet, no heading style, and every text run but the
// newline runs in the monospace font, with at least one such run. A paragraph
// holding nothing but its newline is a code line when that newline is in the
// monospace font: that is how an empty line of code is written.
bool isCodeParagraph(const Paragraph& p);

// A quote line: no bullet, no heading style, a positive start indent (in any
// unit), and not a code line.
bool isQuoteParagraph(const Paragraph& p);

// The width of the border that draws a rule written by this program.
inline const Dimension kRuleBorderWidth{1, "PT"};

// A bottom border that is drawn (wider than 0).
bool hasBottomBorder(const Paragraph& p);

// A horizontal rule: a paragraph outside lists, headings, code and quotes
// holding nothing but white space and either one rule element (a person's)
// or a drawn bottom border (what this program writes).
bool isRuleParagraph(const Paragraph& p);

// A paragraph whose Markdown form is blank: neither a list item, a code line
// nor a quote line, and whose text, its final newline left out, is only white
// space (soft breaks included) in runs without bold, italic, code, link or
// suggestion, and boundary marks in plain runs; an element that is no text
// run, or a drawn bottom border, makes it no blank paragraph.
// Hand-edited Docs are full of these (an empty line typed between
// paragraphs); they produce no Markdown block and no Doc block.
bool isBlankParagraph(const Paragraph& p);

// A list that the reader takes for a numbered one: the marker for numbered
// lists, or a Doc list whose first level shows a glyph type (numbers,
// letters); bulleted levels show a symbol instead.
bool isNumberedList(std::string_view listID, const std::map<std::string, List>& lists);

// The grouping described above, over any list of elements.
std::vector<DocBlock> groupBlocks(std::span<const StructuralElement> elements);

}  // namespace skrib::google
