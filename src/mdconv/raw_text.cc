#include "mdconv/raw_text.h"

#include <algorithm>

#include "base/text.h"
#include "mdconv/parse.h"
#include "mdconv/structural.h"

namespace skrib::mdconv::detail {

size_t blockExtent(std::span<const std::string_view> lines, size_t i) {
  auto start = blockStart(lines, i);
  size_t j = i + 1;
  if (!start) {
    j = paragraphEnd(lines, i);
    return setextLevel(lines, j) > 0 ? j + 1 : j;
  }
  switch (*start) {
    case BlockStart::Code:
      while (j < lines.size() && !closesCode(lines[j])) ++j;
      return std::min(j + 1, lines.size());
    case BlockStart::Heading:
    case BlockStart::Rule:
      return j;
    case BlockStart::Table:
      for (j = i + 2; j < lines.size() && !IsBlank(lines[j]) && isTableRow(lines[j]);) ++j;
      return j;
    case BlockStart::Quote:
      while (j < lines.size() && TrimSpace(lines[j]).starts_with('>')) ++j;
      return j;
    case BlockStart::List:
      while (j < lines.size() && !IsBlank(lines[j]) && listMarker(lines[j]).kind != MarkerKind::None) ++j;
      return j;
    case BlockStart::Paragraph:
      j = paragraphEnd(lines, i);
      return setextLevel(lines, j) > 0 ? j + 1 : j;
  }
  return j;
}

size_t rawBlockEnd(std::span<const std::string_view> lines, size_t i) {
  size_t end = blockExtent(lines, i);
  while (end > i + 1 && IsBlank(lines[end - 1])) --end;
  return end;
}

std::vector<std::string> rawDocLines(const Node& node) {
  std::vector<std::string> lines = splitLines(node.codeText);
  lines.insert(lines.begin(), std::string(kRawMarker));
  return lines;
}

std::optional<Node> rawFromDocLines(std::span<const std::string> lines) {
  if (lines.size() < 2 || lines[0] != kRawMarker) return std::nullopt;
  Node node;
  node.kind = NodeKind::Raw;
  for (size_t k = 1; k < lines.size(); ++k) {
    if (k > 1) node.codeText += '\n';
    node.codeText += lines[k];
  }
  return node;
}

}  // namespace skrib::mdconv::detail
