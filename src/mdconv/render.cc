#include "mdconv/render.h"

#include <algorithm>

#include "base/text.h"
#include "mdconv/canonicalize.h"
#include "mdconv/inline.h"
#include "mdconv/kept_pieces.h"
#include "mdconv/table_align.h"

namespace skrib::mdconv {

namespace detail {

namespace {

std::string_view boldMarker(const Inline& span, Emphasis emphasis) {
  switch (emphasis) {
    case Emphasis::Stars:
      return "**";
    case Emphasis::Underscores:
      return "__";
    case Emphasis::AvoidClash:
      break;
  }
  bool clash = span.text.find("**") != std::string::npos || span.text.ends_with('*');
  return clash ? "__" : "**";
}

std::string_view italicMarker(const Inline& span, Emphasis emphasis) {
  switch (emphasis) {
    case Emphasis::Stars:
      return "*";
    case Emphasis::Underscores:
      return "_";
    case Emphasis::AvoidClash:
      break;
  }
  return span.text.find('*') != std::string::npos ? "_" : "*";
}

void writeSpan(std::string& out, const Inline& span, InlineStyle style) {
  if (span.piece) {
    out += kPieceOpen;
    out += span.text;
    out += kPieceClose;
    return;
  }
  if (!span.link.empty()) {
    if (style.angleAutolinks && span.text == span.link && isAutolink(span.link) &&
        span.link.find('>') == std::string::npos) {
      out += '<';
      out += span.link;
      out += '>';
      return;
    }
    out += '[';
    out += span.text;
    out += "](";
    out += span.link;
    out += ')';
    return;
  }
  std::string_view marker;
  if (span.code) {
    marker = "`";
  } else if (span.strike) {
    marker = "~~";
  } else if (span.bold && span.italic) {
    // Only stars mark both: "___x___" reads as a bold "_x" and a plain "_".
    marker = "***";
  } else if (span.bold) {
    marker = boldMarker(span, style.emphasis);
  } else if (span.italic) {
    marker = italicMarker(span, style.emphasis);
  }
  out += marker;
  out += span.text;
  out += marker;
}

// A space at `p` where a line may break: a single space between two
// characters that are not white space, so that trimming the lines and
// joining them with one space gives the line back.
bool isBreak(std::string_view line, size_t p) {
  if (line[p] != ' ' || p == 0 || p + 1 >= line.size()) return false;
  return !IsUnicodeSpace(DecodeLastRune(line.substr(0, p)).rune) &&
         !IsUnicodeSpace(DecodeRune(line.substr(p + 1)).rune);
}

bool breaksHere(std::string_view line, size_t p, Layout layout, bool& brokeOnce) {
  switch (layout) {
    case Layout::OneLine:
      return false;
    case Layout::BreakAfterFirstWord:
      if (brokeOnce) return false;
      brokeOnce = true;
      return true;
    case Layout::BreakAroundPipes:
      return line[p - 1] == '|' || line[p + 1] == '|';
    case Layout::BreakEverySpace:
      return true;
  }
  return false;
}

InlineStyle styleOf(const std::vector<InlineStyle>& styles, size_t k) {
  return k < styles.size() ? styles[k] : InlineStyle{};
}

void appendInlines(std::string& out, const std::vector<Inline>& spans, InlineStyle style) {
  for (const Inline& span : spans) writeSpan(out, span, style);
}

// Rows padded into aligned columns; see renderTable. The header decides
// the width: a shorter row is padded with empty cells, a longer one cut.
void appendTable(std::string& out, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<ColumnAlign>& align) {
  if (rows.empty()) return;
  const size_t width = rows.front().size();
  std::vector<std::string_view> cells;
  cells.reserve(rows.size() * width);
  for (const auto& row : rows) {
    for (size_t c = 0; c < width; ++c) cells.push_back(c < row.size() ? std::string_view(row[c]) : std::string_view());
  }
  appendTableCells(out, cells, rows.size(), align);
}

}  // namespace

void appendTableCells(std::string& out, std::span<const std::string_view> cells, size_t rows,
                      const std::vector<ColumnAlign>& align) {
  if (rows == 0) return;
  const size_t width = cells.size() / rows;
  std::vector<size_t> widths(width, 3);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < width; ++c) widths[c] = std::max(widths[c], cells[r * width + c].size());
  }
  auto appendRow = [&](size_t row) {
    out += '|';
    for (size_t c = 0; c < width; ++c) {
      const std::string_view cell = cells[row * width + c];
      out += ' ';
      out += cell;
      out.append(widths[c] - cell.size(), ' ');
      out += " |";
    }
  };
  appendRow(0);
  out += "\n|";
  for (size_t c = 0; c < width; ++c) {
    out += ' ';
    appendDelimiterCell(out, c < align.size() ? align[c] : ColumnAlign::None, widths[c]);
    out += " |";
  }
  for (size_t r = 1; r < rows; ++r) {
    out += '\n';
    appendRow(r);
  }
}

std::string writeInlines(const std::vector<Inline>& spans, InlineStyle style) {
  std::string out;
  appendInlines(out, spans, style);
  return out;
}

std::string layParagraph(std::string_view line, Layout layout) {
  std::string out(line);
  if (layout == Layout::OneLine) return out;
  bool brokeOnce = false;
  for (size_t p = 0; p < out.size(); ++p) {
    if (isBreak(line, p) && breaksHere(line, p, layout, brokeOnce)) out[p] = '\n';
  }
  return out;
}

void appendNode(std::string& out, const Node& node, const std::vector<InlineStyle>& lineStyles, Layout layout) {
  switch (node.kind) {
    case NodeKind::Heading:
      out.append(static_cast<size_t>(std::max(node.level, 0)), '#');
      out += ' ';
      appendInlines(out, node.inlines, styleOf(lineStyles, 0));
      return;
    case NodeKind::Paragraph:
      if (layout == Layout::OneLine) {
        appendInlines(out, node.inlines, styleOf(lineStyles, 0));
      } else {
        out += layParagraph(writeInlines(node.inlines, styleOf(lineStyles, 0)), layout);
      }
      return;
    case NodeKind::List:
      for (size_t k = 0; k < node.items.size(); ++k) {
        if (k > 0) out += '\n';
        out.append(2 * static_cast<size_t>(std::max(node.items[k].nesting, 0)), ' ');
        out += node.ordered ? "1. " : "- ";
        appendInlines(out, node.items[k].inlines, styleOf(lineStyles, k));
      }
      return;
    case NodeKind::CodeBlock:
      out += "```";
      out += node.lang;
      out += '\n';
      if (!node.codeText.empty()) {
        out += node.codeText;
        out += '\n';
      }
      out += "```";
      return;
    case NodeKind::Quote:
      for (size_t k = 0; k < node.quoteLines.size(); ++k) {
        if (k > 0) out += '\n';
        out += "> ";
        appendInlines(out, node.quoteLines[k], styleOf(lineStyles, k));
      }
      return;
    case NodeKind::HorizontalRule:
      out += "---";
      return;
    case NodeKind::Table:
      appendTable(out, node.tableRows, node.tableAlign);
      return;
    case NodeKind::Raw:
      out += node.codeText;
      return;
  }
}

std::string writeNode(const Node& node, const std::vector<InlineStyle>& lineStyles, Layout layout) {
  std::string out;
  appendNode(out, node, lineStyles, layout);
  return out;
}

std::string joinBlocks(std::vector<std::string> blocks, std::vector<TextPlace>* places) {
  // Each block is freed once copied, so the blocks and their joined text are
  // not both held whole for longer than the copy.
  size_t size = 1;
  for (const auto& b : blocks) size += b.size() + 2;
  BlockJoiner joiner(places);
  joiner.Reserve(size);
  if (places) places->reserve(blocks.size());
  for (std::string& b : blocks) {
    joiner.Add(b);
    std::string().swap(b);
  }
  return std::move(joiner).Finish();
}

BlockJoiner::BlockJoiner(std::vector<TextPlace>* places) : places_(places) {
  if (places_) places_->clear();
}

void BlockJoiner::Add(std::string_view block) {
  if (count_++ > 0) out_ += "\n\n";
  if (places_) places_->push_back(TextPlace{out_.size(), block.size()});
  out_ += block;
}

std::string BlockJoiner::Finish() && {
  while (out_.ends_with('\n')) out_.pop_back();
  // A block the trim cut into (empty, or ending in a line feed, at the end)
  // no longer stands whole in the text.
  if (places_) {
    for (auto p = places_->rbegin(); p != places_->rend() && p->Offset + p->Size > out_.size(); ++p) {
      p->Offset = TextPlace::kNowhere;
    }
  }
  if (!out_.empty()) out_ += '\n';
  return std::move(out_);
}

}  // namespace detail

std::string renderInlines(const std::vector<Inline>& spans) { return detail::writeInlines(spans, {}); }

std::string renderTable(const std::vector<std::vector<std::string>>& rows, const std::vector<ColumnAlign>& align) {
  std::string out;
  detail::appendTable(out, rows, align);
  return out;
}

std::string renderNode(const Node& node) {
  if (auto faithful = detail::faithfulRendering(node)) return std::move(*faithful);
  return detail::writeNode(node, {}, detail::Layout::OneLine);
}

std::string renderMarkdown(const std::vector<Node>& nodes) {
  std::vector<std::string> blocks;
  blocks.reserve(nodes.size());
  for (const Node& node : nodes) blocks.push_back(renderNode(node));
  return detail::joinBlocks(std::move(blocks));
}

}  // namespace skrib::mdconv
