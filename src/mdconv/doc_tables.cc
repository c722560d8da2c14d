#include "mdconv/doc_tables.h"

#include <algorithm>

#include "google/blocks.h"
#include "mdconv/doc.h"
#include "mdconv/inline.h"
#include "mdconv/render.h"
#include "mdconv/structural.h"

namespace skrib::mdconv {
namespace {

std::unexpected<Unsupported> refuse(std::string reason, int group) {
  return std::unexpected(Unsupported{std::move(reason), docLoc(group)});
}

// The cell's spans when its text reads back as exactly those spans.
std::optional<std::vector<Inline>> cellSpans(std::string_view cell) {
  auto spans = parseInline(cell, 0);
  if (!spans || renderInlines(*spans) != cell) return std::nullopt;
  return std::move(*spans);
}

// "\|" in a cell's Markdown is a pipe in its text.
void unescapePipes(std::string& text) {
  for (size_t at = text.find("\\|"); at != std::string::npos; at = text.find("\\|", at + 1)) text.erase(at, 1);
}

// Spans with neighbours of one format joined and empty plain ones left out:
// how two readings of one text are compared.
std::vector<Inline> merged(std::vector<Inline> spans) {
  std::vector<Inline> out;
  for (Inline& span : spans) {
    if (span.plain() && span.text.empty()) continue;
    if (!out.empty()) {
      Inline& last = out.back();
      if (last.bold == span.bold && last.italic == span.italic && last.code == span.code &&
          last.strike == span.strike && last.link == span.link) {
        last.text += span.text;
        continue;
      }
    }
    out.push_back(std::move(span));
  }
  return out;
}

const char* alignmentName(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Center:
      return "CENTER";
    case ColumnAlign::Right:
      return "END";
    default:
      return "";
  }
}

ColumnAlign alignOf(const google::Paragraph& p) {
  const std::string& a = p.ParagraphStyle ? p.ParagraphStyle->Alignment : std::string();
  if (a == "CENTER") return ColumnAlign::Center;
  if (a == "END") return ColumnAlign::Right;
  return ColumnAlign::None;
}

// The one paragraph of a cell, or why the cell cannot be a pipe table cell.
std::expected<const google::Paragraph*, Unsupported> cellParagraph(const google::TableCell& cell, int group) {
  if (cell.RowSpan != 1 || cell.ColumnSpan != 1) return refuse("table with merged cells", group);
  const google::Paragraph* only = nullptr;
  for (const google::StructuralElement& e : cell.Content) {
    if (e.Table) return refuse("table inside a table", group);
    if (!e.Paragraph) return refuse("table cell holding more than text", group);
    if (only) return refuse("table cell of several paragraphs", group);
    only = &*e.Paragraph;
  }
  if (!only) return refuse("table cell holding more than text", group);
  if (only->Bullet) return refuse("list in a table cell", group);
  if (google::hasHeadingStyle(*only)) return refuse("heading in a table cell", group);
  if (auto refused = checkParagraphContent(*only, group, ReadAs::Styled)) return std::unexpected(*refused);
  return only;
}

}  // namespace

void unalignLeft(std::vector<ColumnAlign>& align) {
  std::replace(align.begin(), align.end(), ColumnAlign::Left, ColumnAlign::None);
  // No column aligned reads as no alignment at all.
  if (std::all_of(align.begin(), align.end(), [](ColumnAlign a) { return a == ColumnAlign::None; })) align.clear();
}

bool cellsReadBackAsWritten(std::span<const std::string_view> cells) {
  return std::all_of(cells.begin(), cells.end(), [](std::string_view cell) { return cellSpans(cell).has_value(); });
}

void unalignLeftColumnsOfDocsTable(Node& table) {
  if (std::find(table.tableAlign.begin(), table.tableAlign.end(), ColumnAlign::Left) == table.tableAlign.end()) return;
  for (const auto& row : table.tableRows) {
    for (const std::string& cell : row) {
      if (!cellSpans(cell)) return;
    }
  }
  unalignLeft(table.tableAlign);
}

bool docsTableHolds(const Node& table) {
  if (table.tableRows.empty()) return false;
  for (ColumnAlign a : table.tableAlign) {
    if (a == ColumnAlign::Left) return false;
  }
  for (const auto& row : table.tableRows) {
    for (const std::string& cell : row) {
      if (!cellSpans(cell)) return false;
    }
  }
  return true;
}

google::StructuralElement docsTableElement(const Node& table) {
  google::StructuralElement out;
  google::Table& t = out.Table.emplace();
  for (size_t r = 0; r < table.tableRows.size(); ++r) {
    google::TableRow& row = t.Rows.emplace_back();
    row.Header = r == 0;
    for (size_t c = 0; c < table.tableRows[r].size(); ++c) {
      google::ParagraphStyle style = detail::normal();
      if (c < table.tableAlign.size()) style.Alignment = alignmentName(table.tableAlign[c]);
      std::vector<Inline> spans = cellSpans(table.tableRows[r][c]).value_or(std::vector<Inline>{});
      for (Inline& span : spans) {
        unescapePipes(span.text);
        unescapePipes(span.link);
      }
      row.Cells.emplace_back().Content.push_back(detail::para(inlineRuns(spans), std::move(style)));
    }
  }
  return out;
}

std::expected<Node, Unsupported> readDocsTable(const google::Table& table, int group) {
  if (table.Rows.empty() || table.Rows[0].Cells.empty()) return refuse("table", group);
  const size_t width = table.Rows[0].Cells.size();
  Node node;
  node.kind = NodeKind::Table;
  // A column's alignment is its header cell's; how the other cells are
  // aligned is a look the Markdown has no words for.
  std::vector<ColumnAlign> align(width, ColumnAlign::None);
  for (size_t r = 0; r < table.Rows.size(); ++r) {
    const google::TableRow& row = table.Rows[r];
    if (row.Cells.size() != width) return refuse("table with rows of different lengths", group);
    std::vector<std::string>& cells = node.tableRows.emplace_back();
    for (size_t c = 0; c < width; ++c) {
      auto p = cellParagraph(row.Cells[c], group);
      if (!p) return std::unexpected(p.error());
      auto spans = runsToInline((*p)->Elements, group);
      if (!spans) return std::unexpected(spans.error());
      const std::vector<Inline> read = detail::trimEdges(std::move(*spans));
      std::string text = renderInlines(read);
      if (text.find_first_of("\n\v") != std::string::npos) return refuse("line break in a table cell", group);
      // A pipe in a cell is written "\|", which the table's reader takes
      // for the pipe alone.
      for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.insert(at, 1, '\\');
      // Text the inline layer would read as something else ("a *b* c" in
      // plain text) would come back into the Doc changed on the next push.
      auto again = cellSpans(text);
      if (!again) return refuse("ambiguous formatting", group);
      for (Inline& span : *again) unescapePipes(span.text);
      if (merged(std::move(*again)) != merged(read)) return refuse("ambiguous formatting", group);
      if (r == 0) align[c] = alignOf(**p);
      cells.push_back(std::move(text));
    }
  }
  if (std::any_of(align.begin(), align.end(), [](ColumnAlign a) { return a != ColumnAlign::None; })) {
    node.tableAlign = std::move(align);
  }
  return node;
}

}  // namespace skrib::mdconv
