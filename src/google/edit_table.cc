// A Docs table edited into another in place. The rows of the two are
// paired by their content (equal rows first, then, between two pairs, the
// rows left over on both sides one to one, as changed rows); columns, when
// their number changes and the rows' does not, by their header cells the
// same way. Then, in this order:
//
//   1. rows that went, deleted from the last up; columns that went, from
//      the right; columns that came, from the left, at their final index;
//      rows that came, from the top, at theirs (new rows and columns are
//      empty cells);
//   2. every cell, from the last to the first: a cell that was there before
//      edited inside itself (editInPlace), a new one filled;
//   3. the header row pinned again when rows came or went.
//
// The requests of 1 name rows and columns by index, never by position. Those
// of 2 need the position of each cell after 1: worked out from the length of
// each cell's content, the old content for a cell that stayed and an empty
// paragraph for a new one. Filling last cell first, each cell meets the
// positions worked out for it.
#include <map>
#include <string>

#include "base/text.h"
#include "blocks/lcs.h"
#include "google/edit_in_place.h"
#include "google/lower.h"

namespace skrib::google {
namespace {

using nlohmann::json;

// What a cell holds, for pairing: its runs' text and the formatting the
// Markdown carries.
std::string cellKey(const TableCell& cell) {
  std::string key;
  for (const StructuralElement& e : cell.Content) {
    if (!e.Paragraph) continue;
    for (const ParagraphElement& pe : e.Paragraph->Elements) {
      if (!pe.TextRun) continue;
      std::string_view text = pe.TextRun->Content;
      if (text.ends_with('\n')) text.remove_suffix(1);
      if (text.empty()) continue;
      const std::optional<TextStyle>& s = pe.TextRun->TextStyle;
      key += '\x1e';
      if (s) {
        key += s->Bold ? 'b' : '-';
        key += s->Italic ? 'i' : '-';
        key += s->Strikethrough ? 's' : '-';
        key += s->WeightedFontFamily && s->WeightedFontFamily->FontFamily == kMonospaceFont ? 'c' : '-';
        if (s->Link) key += s->Link->URL;
      }
      key += '\x1f';
      key += text;
    }
    key += '\x1d';
    if (e.Paragraph->ParagraphStyle) key += e.Paragraph->ParagraphStyle->Alignment;
  }
  return key;
}

// For each new item, the old one it pairs with, or -1: equal keys by their
// longest common subsequence, then the leftovers between two pairs one to
// one in order.
std::vector<int> pairItems(const std::vector<std::string>& oldKeys, const std::vector<std::string>& newKeys) {
  std::map<std::string, int32_t> ids;
  auto intern = [&](const std::vector<std::string>& keys) {
    std::vector<int32_t> out;
    for (const std::string& k : keys) out.push_back(ids.emplace(k, int32_t(ids.size())).first->second);
    return out;
  };
  const std::vector<int32_t> a = intern(oldKeys), b = intern(newKeys);
  const std::vector<int> anchors = blocks::detail::anchorsOf(a, b);  // per old item
  std::vector<int> paired(newKeys.size(), -1);
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (anchors[i] >= 0) paired[size_t(anchors[i])] = int(i);
  }
  // Leftovers between anchors pair up in order.
  size_t i = 0, j = 0;
  while (i < oldKeys.size() && j < newKeys.size()) {
    if (anchors[i] >= 0 && size_t(anchors[i]) == j) {
      ++i, ++j;
    } else if (anchors[i] >= 0) {
      // New items before the old one's partner: nothing old left to pair.
      ++j;
    } else if (paired[j] >= 0) {
      ++i;
    } else {
      paired[j] = int(i);
      ++i, ++j;
    }
  }
  return paired;
}

std::vector<int> oldUnpaired(size_t oldCount, const std::vector<int>& paired) {
  std::vector<bool> used(oldCount, false);
  for (int p : paired) {
    if (p >= 0) used[size_t(p)] = true;
  }
  std::vector<int> out;
  for (size_t i = 0; i < oldCount; ++i) {
    if (!used[i]) out.push_back(int(i));
  }
  return out;
}

json cellLocation(int64_t tableStart, int64_t row, int64_t column) {
  return json{{"tableStartLocation", {{"index", tableStart}}}, {"rowIndex", row}, {"columnIndex", column}};
}

// A copy of a cell's content moved by `delta` positions.
std::vector<StructuralElement> moved(const std::vector<StructuralElement>& content, int64_t delta) {
  std::vector<StructuralElement> out = content;
  for (StructuralElement& e : out) {
    e.StartIndex += delta;
    e.EndIndex += delta;
    if (!e.Paragraph) continue;
    for (ParagraphElement& pe : e.Paragraph->Elements) {
      pe.StartIndex += delta;
      pe.EndIndex += delta;
    }
  }
  return out;
}

const Paragraph* onlyParagraph(const TableCell& cell) {
  return cell.Content.size() == 1 && cell.Content[0].Paragraph ? &*cell.Content[0].Paragraph : nullptr;
}

bool hasText(const Paragraph& p) {
  for (const ParagraphElement& e : p.Elements) {
    if (e.TextRun && !e.TextRun->Content.empty() && e.TextRun->Content != "\n") return true;
  }
  return false;
}

std::string alignmentOf(const Paragraph& p) { return p.ParagraphStyle ? p.ParagraphStyle->Alignment : ""; }

}  // namespace

std::optional<std::vector<json>> editTableInPlace(const Document& doc, const StructuralElement& current,
                                                  const StructuralElement& fresh) {
  if (!current.Table || !fresh.Table) return std::nullopt;
  const Table& was = *current.Table;
  const Table& now = *fresh.Table;
  if (was.Rows.empty() || now.Rows.empty()) return std::nullopt;
  const size_t oldWidth = was.Rows[0].Cells.size(), newWidth = now.Rows[0].Cells.size();
  for (const TableRow& row : was.Rows) {
    if (row.Cells.size() != oldWidth) return std::nullopt;
    for (const TableCell& cell : row.Cells) {
      if (cell.RowSpan != 1 || cell.ColumnSpan != 1 || !onlyParagraph(cell)) return std::nullopt;
    }
  }
  for (const TableRow& row : now.Rows) {
    if (row.Cells.size() != newWidth) return std::nullopt;
  }

  // Pairings: rowOf[j] is the old row of new row j, columnOf[k] the old
  // column of new column k; -1 for new ones.
  std::vector<int> rowOf, columnOf;
  if (oldWidth == newWidth) {
    for (size_t k = 0; k < newWidth; ++k) columnOf.push_back(int(k));
    auto rowKeys = [](const Table& t) {
      std::vector<std::string> keys;
      for (const TableRow& row : t.Rows) {
        std::string key;
        for (const TableCell& cell : row.Cells) key += cellKey(cell) + '\x1c';
        keys.push_back(std::move(key));
      }
      return keys;
    };
    rowOf = pairItems(rowKeys(was), rowKeys(now));
  } else {
    if (was.Rows.size() != now.Rows.size()) return std::nullopt;
    for (size_t j = 0; j < now.Rows.size(); ++j) rowOf.push_back(int(j));
    std::vector<std::string> oldHeads, newHeads;
    for (const TableCell& cell : was.Rows[0].Cells) oldHeads.push_back(cellKey(cell));
    for (const TableCell& cell : now.Rows[0].Cells) newHeads.push_back(cellKey(cell));
    columnOf = pairItems(oldHeads, newHeads);
  }
  if (std::all_of(rowOf.begin(), rowOf.end(), [](int r) { return r < 0; })) return std::nullopt;
  if (std::all_of(columnOf.begin(), columnOf.end(), [](int c) { return c < 0; })) return std::nullopt;

  const int64_t start = current.StartIndex;
  std::vector<json> out;
  // 1. Rows and columns.
  const std::vector<int> rowsGone = oldUnpaired(was.Rows.size(), rowOf);
  const std::vector<int> columnsGone = oldUnpaired(oldWidth, columnOf);
  // The last row or column never goes: the service would take the table
  // with it.
  if (rowsGone.size() == was.Rows.size() || columnsGone.size() == oldWidth) return std::nullopt;
  for (auto it = rowsGone.rbegin(); it != rowsGone.rend(); ++it) {
    out.push_back(json{{"deleteTableRow", {{"tableCellLocation", cellLocation(start, *it, 0)}}}});
  }
  for (auto it = columnsGone.rbegin(); it != columnsGone.rend(); ++it) {
    out.push_back(json{{"deleteTableColumn", {{"tableCellLocation", cellLocation(start, 0, *it)}}}});
  }
  for (size_t k = 0; k < columnOf.size(); ++k) {
    if (columnOf[k] >= 0) continue;
    const bool right = k > 0;
    out.push_back(json{{"insertTableColumn",
                        {{"tableCellLocation", cellLocation(start, 0, right ? int64_t(k) - 1 : 0)}, {"insertRight", right}}}});
  }
  bool rowsChanged = !rowsGone.empty();
  for (size_t j = 0; j < rowOf.size(); ++j) {
    if (rowOf[j] >= 0) continue;
    rowsChanged = true;
    const bool below = j > 0;
    out.push_back(json{{"insertTableRow",
                        {{"tableCellLocation", cellLocation(start, below ? int64_t(j) - 1 : 0, 0)}, {"insertBelow", below}}}});
  }

  // 2. Cells, from the positions the table has after 1.
  struct Cell {
    const TableCell* old;  // nullptr: a new, empty cell
    int64_t paragraphStart;
  };
  std::vector<std::vector<Cell>> cells(now.Rows.size());
  int64_t pos = start + 1;
  for (size_t j = 0; j < now.Rows.size(); ++j) {
    pos += 1;
    for (size_t k = 0; k < newWidth; ++k) {
      const TableCell* old = rowOf[j] >= 0 && columnOf[k] >= 0 ? &was.Rows[size_t(rowOf[j])].Cells[size_t(columnOf[k])] : nullptr;
      cells[j].push_back(Cell{old, pos + 1});
      pos += 1 + (old ? old->EndIndex - old->StartIndex - 1 : 1);
    }
  }
  for (size_t j = now.Rows.size(); j-- > 0;) {
    for (size_t k = newWidth; k-- > 0;) {
      const Cell& cell = cells[j][k];
      const TableCell& want = now.Rows[j].Cells[k];
      if (!cell.old) {
        fillTableCell(cell.paragraphStart, want, out);
        continue;
      }
      const std::vector<StructuralElement> have = moved(cell.old->Content, cell.paragraphStart - cell.old->Content[0].StartIndex);
      const int64_t oldLength = cell.old->EndIndex - cell.old->StartIndex - 2;  // its start and newline left out
      const Paragraph* wantParagraph = onlyParagraph(want);
      std::optional<std::vector<json>> edits;
      // An empty cell is a blank paragraph, which is no block of its own to
      // edit inside: its text is written, or emptied, whole.
      if (oldLength > 0 && wantParagraph && hasText(*wantParagraph)) edits = editInPlace(doc, have, want.Content);
      if (!edits) {
        if (oldLength > 0) {
          out.push_back(json{{"deleteContentRange", {{"range", rng(cell.paragraphStart, cell.paragraphStart + oldLength)}}}});
        }
        fillTableCell(cell.paragraphStart, want, out);
        continue;
      }
      for (json& e : *edits) out.push_back(std::move(e));
      if (wantParagraph && alignmentOf(*wantParagraph) != alignmentOf(*onlyParagraph(*cell.old))) {
        out.push_back(tableCellStyleRequest(cell.paragraphStart, *wantParagraph));
      }
    }
  }

  // 3. The header.
  if (rowsChanged && now.Rows[0].Header) {
    out.push_back(json{{"pinTableHeaderRows", {{"tableStartLocation", {{"index", start}}}, {"pinnedHeaderRowsCount", 1}}}});
  }
  return out;
}

}  // namespace skrib::google
