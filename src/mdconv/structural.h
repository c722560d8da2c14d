// The Doc writer: Markdown nodes as the Docs structural elements that the
// lowering (google/lower.h) turns into text and styles, in exactly the shapes
// that the Doc reader (doc.h) reads back as the same nodes:
//
//   heading     one paragraph in "HEADING_1".."HEADING_6"
//   paragraph   one "NORMAL_TEXT" paragraph
//   list        one paragraph per item, bulleted through a list marker ID,
//               its nesting level as the bullet's
//   code block  one monospace paragraph per line, after a language marker
//               line when there is a language
//   quote       one paragraph per line, indented by 36 PT
//   table       a Docs table (doc_tables.h), or, when that cannot say it
//               exactly, one monospace paragraph per line of its rendering
//   raw block   one monospace paragraph per line of its source, after the
//               raw marker line (raw_text.h)
//
// Every paragraph ends with a newline run of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "google/document.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// The structural elements of the nodes, in order.
std::vector<google::StructuralElement> nodesToStructural(const std::vector<Node>& nodes);
// One list of elements per node, in node order.
std::vector<std::vector<google::StructuralElement>> blockGroupsForNodes(const std::vector<Node>& nodes);
// The list of one node; it depends on that node alone.
std::vector<google::StructuralElement> blockGroupForNode(const Node& node);
// The paragraph elements of a line's spans: one run per span, plain ones
// without a style; plain spans without text are left out. A formatted span
// without text is a boundary mark in its format, and two formatted spans of
// one format get a plain boundary mark between them (google::kBoundaryMark).
// One empty run when nothing else results.
std::vector<google::ParagraphElement> inlineRuns(const std::vector<Inline>& spans);

namespace detail {

google::ParagraphElement newlineRun();
// A run of `line` in the monospace font.
google::ParagraphElement monoRun(std::string line);
google::ParagraphStyle normal();
google::ParagraphStyle heading(int level);
google::ParagraphStyle quoteStyle();
google::StructuralElement para(std::vector<google::ParagraphElement> elements, google::ParagraphStyle style,
                               std::optional<google::Bullet> bullet = std::nullopt);
// A plain empty paragraph. Between two blocks that would otherwise run
// together in the Doc (two lists, two quotes, two monospace blocks), it keeps
// them apart; it reads as nothing.
google::StructuralElement separator();

// Cut at every line feed; the piece after the last one kept (possibly empty).
std::vector<std::string> splitLines(std::string_view text);
// No lines for an empty text, else splitLines.
std::vector<std::string> splitCode(std::string_view codeText);
// A code block's lines as written into the Doc: a language marker line first
// when there is a language, then the code; at least one line. Code without a
// language also gets a marker line, with an empty language, when its lines
// would otherwise read back as a table, a language or a raw block.
std::vector<std::string> codeLines(const Node& node);

}  // namespace detail

}  // namespace skrib::mdconv
