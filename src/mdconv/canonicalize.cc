#include "mdconv/canonicalize.h"

#include <algorithm>
#include <vector>

#include "mdconv/canonicalize_direct.h"
#include "mdconv/canonicalize_readback.h"
#include "base/large_buffer.h"
#include "base/text.h"
#include "mdconv/inline.h"
#include "mdconv/local_lines.h"
#include "mdconv/mdconv.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"

namespace skrib::mdconv {

namespace detail {

namespace {

// The plain form first, so that only a node that needs it is written
// differently.
constexpr InlineStyle kStyles[] = {
    {Emphasis::Stars, false},      {Emphasis::Underscores, false}, {Emphasis::AvoidClash, false},
    {Emphasis::Stars, true},       {Emphasis::Underscores, true},  {Emphasis::AvoidClash, true},
};
constexpr Layout kLayouts[] = {Layout::OneLine, Layout::BreakAfterFirstWord, Layout::BreakAroundPipes,
                               Layout::BreakEverySpace};

bool sameSpans(const std::vector<Inline>& a, const std::vector<Inline>& b) { return asWritten(a) == asWritten(b); }

bool readsBack(const std::string& text, const Node& node) {
  // A text that reads back as the node is that node's canonical text: no
  // need to ask of the nodes it reads as whether they have one.
  auto nodes = parseMarkdownAt(text, nullptr, nullptr, Unreadable::AsParsed);
  return nodes && nodes->size() == 1 && asWritten(nodes->front()) == asWritten(node);
}

// A paragraph's layout in which no line could be a table row. Before a line
// holding "|" needed a delimiter row under it to open a table, these were
// the only layouts that read back; they stay the first choice, so that the
// paragraphs written so keep their canonical text.
bool noLineLikeTableRow(std::string_view text) {
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    if (isTableRow(text.substr(start, nl - start))) return false;
    start = nl + 1;
  }
  return true;
}

bool inlineReadsBack(const std::string& line, const std::vector<Inline>& spans) {
  auto parsed = scanInline(line);
  return parsed && sameSpans(*parsed, spans);
}

// A list or quote with each line in the first style that reads back. The
// plain style comes first, so a block whose plain form reads back is written
// so. When every line reads back alone and the lines stand where the reader
// finds them again, the block reads back without parsing it whole again: in
// a long list one line with an escaped bracket or nested emphasis would
// otherwise cost two parses of the whole list.
std::optional<std::string> faithfulLines(const Node& node) {
  std::vector<InlineStyle> styles;
  bool everyLine = true;
  auto add = [&](const std::vector<Inline>& spans) {
    std::optional<InlineStyle> style = lineStyle(spans);
    everyLine = everyLine && style.has_value();
    styles.push_back(style.value_or(InlineStyle{}));
  };
  if (node.kind == NodeKind::List) {
    for (const ListItem& item : node.items) add(item.inlines);
  } else {
    for (const auto& line : node.quoteLines) add(line);
  }
  std::string text = writeNode(node, styles, Layout::OneLine);
  if ((everyLine && linesStandAsWritten(node, text)) || readsBack(text, node)) return text;
  return std::nullopt;
}

std::optional<std::string> faithfulParagraph(const Node& node) {
  std::vector<std::string> lines;
  for (InlineStyle style : kStyles) {
    std::string line = writeInlines(node.inlines, style);
    if (std::find(lines.begin(), lines.end(), line) == lines.end() && inlineReadsBack(line, node.inlines)) {
      lines.push_back(std::move(line));
    }
  }
  for (bool pipesAsText : {false, true}) {
    for (Layout layout : kLayouts) {
      for (const std::string& line : lines) {
        std::string text = layParagraph(line, layout);
        if (layout != Layout::OneLine && text == line) continue;  // already tried as one line
        if ((pipesAsText || noLineLikeTableRow(text)) && readsBack(text, node)) return text;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<InlineStyle> lineStyle(const std::vector<Inline>& spans) {
  for (InlineStyle style : kStyles) {
    if (inlineReadsBack(writeInlines(spans, style), spans)) return style;
  }
  return std::nullopt;
}

std::vector<Inline> asWritten(const std::vector<Inline>& spans) {
  std::vector<Inline> out;
  for (const Inline& span : spans) {
    if (!span.plain()) {
      out.push_back(span);
    } else if (!out.empty() && out.back().plain()) {
      out.back().text += span.text;
    } else if (!span.text.empty()) {
      out.push_back(span);
    }
  }
  if (out.empty()) out.emplace_back();
  return out;
}

Node asWritten(Node node) {
  node.inlines = asWritten(node.inlines);
  for (ListItem& item : node.items) item.inlines = asWritten(item.inlines);
  for (auto& line : node.quoteLines) line = asWritten(line);
  return node;
}

std::optional<std::string> faithfulRendering(const Node& node) {
  // Its own lines, which the parser takes as they stand.
  if (node.kind == NodeKind::Raw) return node.codeText;
  if (node.kind == NodeKind::List || node.kind == NodeKind::Quote) return faithfulLines(node);
  // Nearly every node reads back in the plain form; the alternatives are
  // tried only when it does not.
  std::string text = writeNode(node, {}, Layout::OneLine);
  if ((node.kind != NodeKind::Paragraph || noLineLikeTableRow(text)) && readsBack(text, node)) return text;
  switch (node.kind) {
    case NodeKind::Paragraph:
      return faithfulParagraph(node);
    case NodeKind::Heading:
      for (InlineStyle style : kStyles) {
        text = writeNode(node, {style}, Layout::OneLine);
        if (readsBack(text, node)) return text;
      }
      return std::nullopt;
    default:
      // Code blocks, tables and rules have no other form; lists and quotes
      // are above.
      return std::nullopt;
  }
}

bool hasCanonicalText(const Node& node) {
  if (node.kind == NodeKind::Raw) return true;
  return plainFormReadsBack(node, writeNode(node, {}, Layout::OneLine)) || faithfulRendering(node).has_value();
}

bool travelsAsItsOwnText(std::span<const std::string_view> lines, size_t begin, const LinkDefinitions* links) {
  if (!links || links->empty()) return true;
  Node alone;
  std::string joined;
  auto next = parseBlockInto(lines, begin, alone, joined, nullptr);
  return next && (alone.kind == NodeKind::Raw || !hasCanonicalText(alone));
}

}  // namespace detail

std::expected<std::string, Unsupported> Canonicalize(std::string_view markdown) {
  // Each node is written as soon as it is parsed, straight into the result,
  // so no node list or per-node text is held. The result is what joining
  // every node's faithful rendering with blank lines gives. The common
  // blocks skip the node and are written as they are read.
  auto lines = detail::validLines(markdown);
  if (!lines) return std::unexpected(lines.error());
  std::string out;
  out.reserve(markdown.size() + markdown.size() / 8);
  PreferHugePages(out.data(), out.capacity());
  bool first = true;
  Node node;
  std::string joinBuffer;
  const detail::LocalLines local = detail::localLines(*lines);
  for (size_t i = 0; i < lines->size();) {
    if (IsBlankQuick((*lines)[i])) {
      ++i;
      continue;
    }
    if (local.localOnly(i)) {
      ++i;
      continue;
    }
    if (!first) out += "\n\n";
    first = false;
    if (auto after = detail::appendPlainBlock(*lines, i, out, joinBuffer, &local.links())) {
      i = *after;
      continue;
    }
    auto next = detail::parseBlockInto(*lines, i, node, joinBuffer, &local.links());
    if (!next) return std::unexpected(next.error());
    const size_t start = out.size();
    detail::appendNode(out, node, {}, detail::Layout::OneLine);
    if (!detail::plainFormReadsBack(node, std::string_view(out).substr(start))) {
      out.resize(start);
      if (auto text = detail::faithfulRendering(node)) {
        out += *text;
      } else {
        // No layout of this node reads back as itself: a canonical text
        // that reads differently would change the content on its next sync.
        // Its own lines say it, where they read so again.
        if (!detail::travelsAsItsOwnText(*lines, i, &local.links())) {
          return std::unexpected(Unsupported{"ambiguous formatting", loc(static_cast<int>(i) + 1)});
        }
        detail::rawBlockAt(*lines, i, *next, node);
        out += node.codeText;
      }
    }
    i = *next;
  }
  while (out.ends_with('\n')) out.pop_back();
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace skrib::mdconv
