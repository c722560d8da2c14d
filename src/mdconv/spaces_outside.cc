#include "mdconv/spaces_outside.h"

#include <string_view>

#include "base/text.h"
#include "mdconv/doc.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"

namespace skrib::mdconv::detail {

namespace {

bool isEmphasis(const Inline& span) {
  return (span.bold || span.italic || span.strike) && !span.code && span.link.empty();
}

Inline plain(std::string_view text) {
  Inline span;
  span.text = text;
  return span;
}

}  // namespace

std::vector<Inline> spacesOutsideMarkers(std::vector<Inline> spans) {
  std::vector<Inline> out;
  out.reserve(spans.size());
  for (Inline& span : spans) {
    const std::string_view text = span.text;
    const std::string_view core = TrimSpace(text);
    if (!isEmphasis(span) || core.empty() || core.size() == text.size()) {
      out.push_back(std::move(span));
      continue;
    }
    const size_t lead = static_cast<size_t>(core.data() - text.data());
    const std::string_view before = text.substr(0, lead);
    const std::string_view after = text.substr(lead + core.size());
    if (!before.empty()) out.push_back(plain(before));
    Inline inner = span;
    inner.text = core;
    out.push_back(std::move(inner));
    if (!after.empty()) out.push_back(plain(after));
  }
  return out;
}

std::optional<std::string> asReadFromDoc(std::string_view canonical) {
  auto nodes = parseMarkdown(canonical);
  if (!nodes) return std::nullopt;
  auto reread = [](std::vector<Inline>& spans) { spans = trimEdges(spacesOutsideMarkers(std::move(spans))); };
  for (Node& node : *nodes) {
    if (node.kind == NodeKind::Heading || node.kind == NodeKind::Paragraph) reread(node.inlines);
    for (ListItem& item : node.items) reread(item.inlines);
    for (auto& line : node.quoteLines) reread(line);
  }
  return renderMarkdown(*nodes);
}

}  // namespace skrib::mdconv::detail
