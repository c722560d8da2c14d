// The Doc reader: a Google Doc, as the Docs API returns it, to Markdown nodes.
// It is the reading half of the Doc writer (structural.h): every shape the
// writer produces reads back as the node it came from.
//
// The Doc is read group by group: a run of list paragraphs of one list, a run
// of code paragraphs, a run of quote paragraphs, or one element. Groups are
// numbered from 1 in body order (the leading section break excepted); the
// number is the location of every refusal ("Doc paragraph N"). Of a Doc of
// several tabs only the first is read (google::Document holds no other):
// the others are never part of the file.
//
// These invariants hold for every Doc that the reader accepts:
//   - node k stands for block k of google::Document::Blocks(), whose tests
//     (code, quote and blank paragraphs) it shares;
//   - a blank paragraph produces no node, so the rendered Markdown is
//     canonical in its blank lines;
//   - each node's rendering is one Markdown block that reads back as one
//     node; a paragraph whose text would open a code fence, or code that
//     would close one, is refused instead.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// Two zero width spaces and "lang:": the start of the first line of a code
// block that has a language.
inline constexpr std::string_view kLanguageMarker = "\u200b\u200blang:";

std::expected<std::vector<Node>, Unsupported> docToNodes(const google::Document& doc);

bool hasHR(const google::Paragraph& p);
// The refusal of a rule element that is not alone in its paragraph (beside
// text, in a list item, heading, quote or code line): the dialect's rule is
// a block of its own.
inline constexpr const char* kSharedRule = "horizontal rule sharing its paragraph";
// 1 to 6 for "HEADING_1" to "HEADING_6", else 0.
int headingLevel(const std::optional<google::ParagraphStyle>& style);
bool isOrderedList(std::string_view listID, const std::map<std::string, google::List>& lists);
bool isCodePara(const google::Paragraph& p);
bool isQuotePara(const google::Paragraph& p);
// The text of every run, one final newline removed.
std::string paraPlainText(const google::Paragraph& p);
// How much of a paragraph is read: text, its styles and kept pieces
// (kept_pieces.h) in a paragraph, heading, list item or quote line; text
// and styles in a table cell; bare text in a line of code.
enum class ReadAs { WithPieces, Styled, Bare };
// The first thing in the paragraph that the dialect cannot hold: a floating
// image, a pending suggestion, or, element by element, a rule beside
// anything, an element that is no text where pieces are not read (an
// image, a chip, a footnote, an equation, auto text, a page or column
// break, an element of unknown kind), a link to a place in the Doc, raised
// or lowered text. In bare text (code lines, whose text styles are not
// read) the last two are not looked at.
std::optional<Unsupported> checkParagraphContent(const google::Paragraph& p, int group, ReadAs as);
// The list of a list item: a suggested list change. A checklist reads as a
// bulleted list (the service gives no checked state to show). Lists missing
// from `lists`, the writer's own markers among them, pass.
std::optional<Unsupported> checkList(const google::Bullet& bullet, const std::map<std::string, google::List>& lists,
                                     int group);
std::expected<std::vector<Inline>, Unsupported> runsToInline(const std::vector<google::ParagraphElement>& elements,
                                                             int group);
// The lines of a run of code paragraphs as a pipe table, all or nothing.
// Its delimiter row holds no colon: such lines are code.
std::optional<Node> tableFromLines(const std::vector<std::string>& lines);
// The same for the lines after kAlignedTableMarker, whose delimiter row
// may align columns.
std::optional<Node> alignedTableFromLines(std::span<const std::string> lines);

namespace detail {

// A node and the Doc elements it was read from (a block of Blocks()).
struct DocNode {
  Node node;
  std::span<const google::StructuralElement> elements;
  int group = 0;
};

// `each`, when given, sees each node as it is read, before it is stored:
// what it takes from the node need not wait for the whole Doc to be read.
// `groupStart`, when given, holds the index in the body's content of the
// first element of the group last read: on a refusal, the refused one's.
std::expected<std::vector<DocNode>, Unsupported> readDoc(const google::Document& doc,
                                                         const std::function<void(Node&)>& each = {},
                                                         size_t* groupStart = nullptr);

// Spans with leading white space removed from the first plain spans and
// trailing white space from the last ones (a span that empties goes), as
// reading the rendered line back would; at least one span remains.
std::vector<Inline> trimEdges(std::vector<Inline> spans);

}  // namespace detail

}  // namespace skrib::mdconv
