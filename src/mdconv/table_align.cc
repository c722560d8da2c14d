#include "mdconv/table_align.h"

#include <algorithm>

#include "mdconv/parse.h"

namespace skrib::mdconv {

std::optional<std::vector<ColumnAlign>> columnAligns(std::string_view delimiterRow, size_t width) {
  const std::vector<std::string> cells = splitTableCells(delimiterRow);
  std::vector<ColumnAlign> align(width, ColumnAlign::None);
  for (size_t c = 0; c < cells.size(); ++c) {
    std::string_view cell = cells[c];
    const bool left = cell.starts_with(':');
    const bool right = cell.size() > 1 && cell.ends_with(':');
    std::string_view dashes = cell.substr(left ? 1 : 0, cell.size() - (left ? 1 : 0) - (right ? 1 : 0));
    if (dashes.find(':') != std::string_view::npos) return std::nullopt;
    if (c >= width) continue;
    align[c] = left && right ? ColumnAlign::Center
               : left        ? ColumnAlign::Left
               : right       ? ColumnAlign::Right
                             : ColumnAlign::None;
  }
  if (std::all_of(align.begin(), align.end(), [](ColumnAlign a) { return a == ColumnAlign::None; })) align.clear();
  return align;
}

void appendDelimiterCell(std::string& out, ColumnAlign align, size_t width) {
  const bool left = align == ColumnAlign::Left || align == ColumnAlign::Center;
  const bool right = align == ColumnAlign::Right || align == ColumnAlign::Center;
  if (left) out += ':';
  out.append(width - size_t(left) - size_t(right), '-');
  if (right) out += ':';
}

}  // namespace skrib::mdconv
