// Short builders for expected spans and nodes in the mdconv tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mdconv/model.h"

namespace skrib::mdconv::testing {

inline Inline P(std::string text) {
  Inline span;
  span.text = std::move(text);
  return span;
}
inline Inline B(std::string text) {
  Inline span = P(std::move(text));
  span.bold = true;
  return span;
}
inline Inline I(std::string text) {
  Inline span = P(std::move(text));
  span.italic = true;
  return span;
}
inline Inline BI(std::string text) {
  Inline span = B(std::move(text));
  span.italic = true;
  return span;
}
inline Inline S(std::string text) {
  Inline span = P(std::move(text));
  span.strike = true;
  return span;
}
inline Inline C(std::string text) {
  Inline span = P(std::move(text));
  span.code = true;
  return span;
}
inline Inline L(std::string text, std::string link) {
  Inline span = P(std::move(text));
  span.link = std::move(link);
  return span;
}

using Spans = std::vector<Inline>;

inline Node Heading(int level, Spans spans) {
  Node node;
  node.kind = NodeKind::Heading;
  node.level = level;
  node.inlines = std::move(spans);
  return node;
}
inline Node Para(Spans spans) {
  Node node;
  node.kind = NodeKind::Paragraph;
  node.inlines = std::move(spans);
  return node;
}
inline Node List(bool ordered, std::vector<ListItem> items) {
  Node node;
  node.kind = NodeKind::List;
  node.ordered = ordered;
  node.items = std::move(items);
  return node;
}
inline Node Code(std::string lang, std::string codeText) {
  Node node;
  node.kind = NodeKind::CodeBlock;
  node.lang = std::move(lang);
  node.codeText = std::move(codeText);
  return node;
}
inline Node Quote(std::vector<Spans> lines) {
  Node node;
  node.kind = NodeKind::Quote;
  node.quoteLines = std::move(lines);
  return node;
}
inline Node Table(std::vector<std::vector<std::string>> rows, std::vector<ColumnAlign> align = {}) {
  Node node;
  node.kind = NodeKind::Table;
  node.tableRows = std::move(rows);
  node.tableAlign = std::move(align);
  return node;
}
inline Node Rule() {
  Node node;
  node.kind = NodeKind::HorizontalRule;
  return node;
}

}  // namespace skrib::mdconv::testing
