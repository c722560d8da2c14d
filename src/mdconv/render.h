// The renderer: node lists as Markdown text in one fixed layout, the
// canonical form. Nothing is escaped (the dialect has no escapes), so where
// the plain layout of a node would read back as something else, renderNode
// picks the first of a few fixed alternative layouts that reads back as the
// same node (see canonicalize.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/model.h"

namespace skrib::mdconv {

// Nodes joined by one blank line; a non-empty result ends with one line feed.
std::string renderMarkdown(const std::vector<Node>& nodes);
// One node's block text, without a final line feed.
std::string renderNode(const Node& node);
// Rows (header first) padded into aligned columns under a delimiter row that
// marks each column's alignment (none: dashes only); lines joined by line
// feeds, none at the end.
std::string renderTable(const std::vector<std::vector<std::string>>& rows, const std::vector<ColumnAlign>& align = {});
// Spans as one line: a link wins over code, code over strikethrough, that
// over bold and italic ("***" for both).
std::string renderInlines(const std::vector<Inline>& spans);

namespace detail {

// How emphasis is written: "**"/"*", "__"/"_", or per span the star form
// unless the span's own text holds a star, then the underscore form.
enum class Emphasis { Stars, Underscores, AvoidClash };

struct InlineStyle {
  Emphasis emphasis = Emphasis::Stars;
  // Write a link whose text is its own target of one of the autolink schemes
  // as "<target>" rather than "[target](target)".
  bool angleAutolinks = false;
};

// Where a paragraph's one line may be broken into several (at single spaces
// between non-blank characters; reading joins the lines with single spaces
// again).
enum class Layout { OneLine, BreakAfterFirstWord, BreakAroundPipes, BreakEverySpace };

std::string writeInlines(const std::vector<Inline>& spans, InlineStyle style);
std::string layParagraph(std::string_view line, Layout layout);
// The plain writer of one node: every line of a list or quote with its own style.
std::string writeNode(const Node& node, const std::vector<InlineStyle>& lineStyles, Layout layout);
// writeNode appending to `out`, so that a whole text is written into one
// string without a temporary per node.
void appendNode(std::string& out, const Node& node, const std::vector<InlineStyle>& lineStyles, Layout layout);
// A table's cells, row after row (header first, every row as wide), padded
// into aligned columns as renderTable writes them.
void appendTableCells(std::string& out, std::span<const std::string_view> cells, size_t rows,
                      const std::vector<ColumnAlign>& align);
// Nodes' block texts joined as renderMarkdown joins them; `places`, when
// given, gets where each block stands in the result.
std::string joinBlocks(std::vector<std::string> blocks, std::vector<TextPlace>* places = nullptr);

// The same text built one block at a time, so that a large text's blocks
// need not all be held beside it.
class BlockJoiner {
 public:
  explicit BlockJoiner(std::vector<TextPlace>* places = nullptr);
  // Sized once: grown by doubling, a large text would hold up to twice its
  // size.
  void Reserve(size_t size) { out_.reserve(size); }
  void Add(std::string_view block);
  std::string Finish() &&;

 private:
  std::string out_;
  std::vector<TextPlace>* places_;
  size_t count_ = 0;
};

}  // namespace detail

}  // namespace skrib::mdconv
