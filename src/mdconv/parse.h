// The block parser: Markdown text -> block nodes, line by line, never looking
// back. Only the line that starts a block is tested against every block
// form; the lines a block takes after it are judged by that block's rule.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/link_definitions.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// Markdown text -> nodes in text order. A block the dialect cannot read is a
// raw block of its source (raw_text.h). Invalid UTF-8 is refused ("invalid
// UTF-8" at the line of the first bad byte): a Doc cannot hold it.
std::expected<std::vector<Node>, Unsupported> parseMarkdown(std::string_view text);

// The text cut into lines: at every line feed, the piece after the last one
// kept. Carriage returns directly before a line feed belong to the line end.
std::vector<std::string_view> markdownLines(std::string_view text);

// Trimmed line: three or more of one of "-", "*", "_" and nothing else: a
// horizontal rule. Spaces between the characters are not allowed: "- - -"
// and "* * *" have always been list items here.
bool isHR(std::string_view s);
// Trimmed line: "[label]: target" with a label of at least one byte, not a
// footnote definition, and a non-blank target.
bool isRefLinkDef(std::string_view s);
// Line holding a "|" that makes it a pipe-table row ("a | b", "|a|").
bool isTableRow(std::string_view line);
// A line opens a table only as its header: a row directly followed by a
// delimiter row. Any other line holding "|" is ordinary text.
bool isTableStart(std::string_view line, std::string_view next);
// Cells of a row: trimmed, one outer "|" removed on each side, cut at every "|".
std::vector<std::string> splitTableCells(std::string_view line);
// The same cells appended to `cells` as views into `line`.
void appendTableCellViews(std::string_view line, std::vector<std::string_view>& cells);

struct DelimiterRow {
  bool isDelimiter = false;
  bool hasColon = false;  // some column is aligned
};
DelimiterRow isDelimiterRow(std::string_view line);

// The first `width` cells, padded with empty cells when there are fewer.
std::vector<std::string> normalizeRow(std::vector<std::string> cells, size_t width);

// A block node and the index of the first line after it.
struct BlockParse {
  Node node;
  size_t next = 0;
};

// Table from its header line at `i` (the delimiter row at i+1 already checked).
BlockParse parseTable(std::span<const std::string_view> lines, size_t i);

enum class MarkerKind { None, Bulleted, Numbered };
struct ListMarker {
  MarkerKind kind = MarkerKind::None;
  int indent = 0;  // leading spaces (tabs do not count)
};
ListMarker listMarker(std::string_view line);
// The item's text: the line without indent and marker, trimmed.
std::string_view listContent(std::string_view line, MarkerKind kind, int indent);
bool isTaskItem(std::string_view text);

// The Doc's lists have nine levels, 0 to 8.
inline constexpr int kListLevels = 9;

// The levels open in a list so far, each with the indent of its items.
// An item indented by one or two spaces is on level 1 and one without indent
// on level 0, whatever the item above. A deeper indent returns to the open
// level of that indent, or else opens the level after the deepest open one
// indented less (no level open: level 0), closing any deeper ones.
class ListLevels {
 public:
  // The level of an item with `indent` leading spaces; later items see it
  // as open.
  int levelOf(int indent);

 private:
  struct Open {
    int indent = 0;
    int level = 0;
  };
  Open open_[kListLevels + 1];
  int depth_ = 0;
};
// The list whose first item is line `i`.
std::expected<BlockParse, Unsupported> parseList(std::span<const std::string_view> lines, size_t i);

namespace detail {
// A line that, standing at the start of a block, opens a paragraph: no other
// block form and no refusal claims it. A line that could be a table row is
// not taken either: paragraphs holding "|" keep the layout they were always
// written in (broken around the pipes), so that their canonical text stays.
bool opensParagraph(std::string_view line);

// Which block the non-blank line `i` opens, or the refusal it stands for.
// Every block form is tried in one fixed order, which decides the refusal
// a line that fits several forms gets.
enum class BlockStart { Code, Heading, Rule, Table, Quote, List, Paragraph };
std::expected<BlockStart, Unsupported> blockStart(std::span<const std::string_view> lines, size_t i);

// The pieces of the block rules, shared by the parser and the writer that
// takes common blocks straight to their canonical text.
//
// The level of the heading that line `j`, directly under a paragraph's last
// line, underlines: 1 for three or more "=", 2 for three or more "-" (where
// a rule would stand elsewhere), 0 for any other line. Shorter runs stay
// paragraph text, as they always were.
int setextLevel(std::span<const std::string_view> lines, size_t j);
// Index of the line after the paragraph that starts at line `i`.
size_t paragraphEnd(std::span<const std::string_view> lines, size_t i);
// The paragraph's text: its trimmed lines [i, end) joined by single spaces
// into `joined` (a buffer kept from block to block), or a one-line
// paragraph's line where it stands.
std::string_view paragraphText(std::span<const std::string_view> lines, size_t i, size_t end,
                               std::string& joined);
// Line `j` in a quote: its text after ">" trimmed, nothing when the quote
// ended before it, or the refusal of a nested quote.
std::expected<std::optional<std::string_view>, Unsupported> quoteContent(std::span<const std::string_view> lines,
                                                                         size_t j);
// Line `j` in a list of markers of `kind`: its item, nothing when the list
// ended before it, or the refusal the line stands for. `levels` holds the
// list's items before line `j`.
struct ItemLine {
  std::string_view text;
  int nesting = 0;
};
std::expected<std::optional<ItemLine>, Unsupported> listItemLine(std::span<const std::string_view> lines, size_t j,
                                                                 MarkerKind kind, ListLevels& levels);
// A heading line's level and its text after the marker, trimmed.
struct HeadingLine {
  int level = 0;
  std::string_view text;
};
HeadingLine headingLine(std::string_view line);
// A code fence's language, and whether a line inside the block closes it.
std::string_view codeLanguage(std::string_view fenceLine);
bool closesCode(std::string_view line);

// The text's lines (markdownLines), or the refusal of its first invalid
// UTF-8 byte.
std::expected<std::vector<std::string_view>, Unsupported> validLines(std::string_view text);
// The one block that starts at the non-blank line `i`, written into `node`
// (whatever it held before), and the index of the line after it: for
// callers that handle each node as it comes, reusing one node's storage and
// one buffer for joining a paragraph's lines.
// `links` resolves the reference forms of links; none: no definitions.
std::expected<size_t, Unsupported> parseBlockInto(std::span<const std::string_view> lines, size_t i, Node& node,
                                                  std::string& joinBuffer, const LinkDefinitions* links = nullptr);

// What becomes of a block the dialect cannot read: a raw block holding its
// source (raw_text.h), or the refusal that names the construct. AsText also
// makes a raw block of one that no text reads back as (hasCanonicalText in
// canonicalize.h); AsParsed, for reading back a candidate text of a node,
// does not ask.
enum class Unreadable { AsText, AsParsed, Refused };

// Node `node` made the raw block of lines [begin, end).
void rawBlockAt(std::span<const std::string_view> lines, size_t begin, size_t end, Node& node);

// parseMarkdown that also records the 0-based index of each node's first line
// and, when asked, of the line after its last. Front matter and link
// definitions make no node: they lie between the nodes' lines
// (local_lines.h).
std::expected<std::vector<Node>, Unsupported> parseMarkdownAt(std::string_view text, std::vector<size_t>* startLines,
                                                              std::vector<size_t>* endLines = nullptr,
                                                              Unreadable unreadable = Unreadable::AsText);
}  // namespace detail

}  // namespace skrib::mdconv
