// Blocks that travel as their own text. A block the Doc has no form for (a
// task list, a list mixing numbers and bullets, a nested quote, an image
// among text, a footnote, ...) is neither refused nor approximated: the Doc
// gets its Markdown source, line for line, and gives it back byte for byte.
//
// In the Doc such a block is a run of monospace paragraphs, as code is
// written, whose first line is kRawMarker and each further line one line of
// the source. A code block's marker line reads "\u200b\u200blang:" and a
// table written as monospace lines has none or that one, so none of the
// three is taken for another.
//
// Its canonical text is its source as written: trailing spaces and tabs stay
// (the Doc keeps them too); blank lines after its last line are not part of
// it, nor is a carriage return ending the text's last line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/model.h"

namespace skrib::mdconv {

// Two zero width spaces and "markdown:": the first line of a raw block in
// the Doc.
inline constexpr std::string_view kRawMarker = "\u200b\u200bmarkdown:";

namespace detail {

// Index of the line after the block that starts at the non-blank line `i`,
// by the rules that end each block in the parser, whatever the block holds.
// A line no block form takes (a heading deeper than H6, a definition that
// is not one) runs on as a paragraph would.
size_t blockExtent(std::span<const std::string_view> lines, size_t i);
// The same without the blank lines at its end (an unclosed fence runs to the
// end of the text).
size_t rawBlockEnd(std::span<const std::string_view> lines, size_t i);

// The block's lines as the Doc holds them: the marker line, then the source.
std::vector<std::string> rawDocLines(const Node& node);
// A run of monospace lines that starts with the marker line, as a raw block.
std::optional<Node> rawFromDocLines(std::span<const std::string> lines);

}  // namespace detail

}  // namespace skrib::mdconv
