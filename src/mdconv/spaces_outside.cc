#include "mdconv/spaces_outside.h"

#include <string_view>

#include "base/text.h"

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

}  // namespace skrib::mdconv::detail
