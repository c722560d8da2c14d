// Node comparison as a reader of the rendered text sees it: adjacent plain
// spans read back as one span and an empty plain span leaves no trace, so
// two nodes whose spans differ only that way have the same content.
#pragma once

#include <vector>

#include "mdconv/model.h"

namespace skrib::fuzz {

inline std::vector<mdconv::Inline> asRead(const std::vector<mdconv::Inline>& spans) {
  auto plain = [](const mdconv::Inline& s) { return !s.bold && !s.italic && !s.code && s.link.empty(); };
  std::vector<mdconv::Inline> out;
  for (const mdconv::Inline& s : spans) {
    if (!plain(s)) {
      out.push_back(s);
    } else if (!out.empty() && plain(out.back())) {
      out.back().text += s.text;
    } else if (!s.text.empty()) {
      out.push_back(s);
    }
  }
  if (out.empty()) out.emplace_back();
  return out;
}

inline mdconv::Node asRead(mdconv::Node node) {
  node.inlines = asRead(node.inlines);
  for (auto& item : node.items) item.inlines = asRead(item.inlines);
  for (auto& line : node.quoteLines) line = asRead(line);
  return node;
}

inline std::vector<mdconv::Node> asRead(std::vector<mdconv::Node> nodes) {
  for (auto& n : nodes) n = asRead(std::move(n));
  return nodes;
}

}  // namespace skrib::fuzz
