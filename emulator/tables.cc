#include "emulator/tables.h"

#include <algorithm>

#include "emulator/appliers.h"
#include "emulator/locations.h"
#include "emulator/positions.h"
#include "emulator/style_json.h"

namespace skrib::emulator {
namespace {

constexpr const char* kTableKinds[] = {"insertTable",    "insertTableRow",    "insertTableColumn",
                                       "deleteTableRow", "deleteTableColumn", "pinTableHeaderRows"};

// A table found by its start position, with the content that holds it.
struct TableSlot {
  Content* container = nullptr;
  size_t index = 0;
  Table& table() const { return *(*container)[index].table(); }
};

// Walks `c` (starting at position `pos`) for a table starting at `start`,
// looking inside cells too.
std::optional<TableSlot> FindTable(Content& c, int64_t& pos, int64_t start) {
  for (size_t i = 0; i < c.size(); ++i) {
    Table* t = c[i].table();
    if (!t) {
      pos += c[i].Length();
      continue;
    }
    if (pos == start) return TableSlot{&c, i};
    const int64_t end = pos + c[i].Length();
    if (start < pos || start >= end) {
      pos = end;
      continue;
    }
    pos += 1;
    for (auto& row : t->rows) {
      pos += 1;
      for (TableCell& cell : row) {
        pos += 1;
        if (auto found = FindTable(cell.content, pos, start)) return found;
      }
    }
    pos = end;
  }
  return std::nullopt;
}

Result<TableSlot> TableAt(Document& doc, const Json& location) {
  if (!location.is_object()) return Fail("The table start location must be specified.");
  if (auto ok = CheckSegment(location); !ok) return Fail(ok.error());
  auto index = IndexField(location, "index");
  if (!index) return Fail(index.error());
  int64_t pos = 0;
  if (auto slot = FindTable(doc.body, pos, *index)) return *slot;
  return Fail("Invalid table start location. There is no table that starts at index " + std::to_string(*index) +
              ".");
}

bool HasMergedCells(const Table& t) {
  for (const auto& row : t.rows) {
    for (const TableCell& cell : row) {
      if (cell.row_span != 1 || cell.column_span != 1) return true;
    }
  }
  return false;
}

struct CellAt {
  TableSlot slot;
  size_t row = 0, column = 0;
};

Result<CellAt> CellLocation(Document& doc, const Json& req) {
  if (!req.contains("tableCellLocation") || !req["tableCellLocation"].is_object()) {
    return Fail("The table cell location must be specified.");
  }
  const Json& loc = req["tableCellLocation"];
  auto slot = TableAt(doc, loc.contains("tableStartLocation") ? loc["tableStartLocation"] : Json());
  if (!slot) return Fail(slot.error());
  auto row = IndexField(loc, "rowIndex");
  if (!row) return Fail(row.error());
  auto column = IndexField(loc, "columnIndex");
  if (!column) return Fail(column.error());
  const Table& t = slot->table();
  if (*row < 0 || *row >= int64_t(t.rows.size()) || *column < 0 || *column >= int64_t(t.rows[*row].size())) {
    return Fail("Invalid table cell location. The cell (" + std::to_string(*row) + ", " + std::to_string(*column) +
                ") is outside the table.");
  }
  // The service splits and moves merged cells with the row or column; the
  // emulator holds them only as documents give them.
  if (HasMergedCells(t)) return Fail("The emulator does not edit the rows or columns of a table with merged cells.");
  return CellAt{*slot, size_t(*row), size_t(*column)};
}

bool BoolField(const Json& req, const char* key) { return req.contains(key) && req[key].is_boolean() && req[key].get<bool>(); }

// A new empty cell next to `like`: its paragraph takes the style of the
// first paragraph there, as the editor's new rows and columns do.
TableCell EmptyCellLike(const TableCell& like) {
  TableCell cell{{Element{MakeParagraph(U"")}}};
  for (const Element& e : like.content) {
    if (const Paragraph* p = e.paragraph()) {
      cell.content[0].paragraph()->style = p->style;
      break;
    }
  }
  return cell;
}

// A table left without rows or columns goes whole.
void DropIfEmpty(const TableSlot& slot) {
  Table& t = slot.table();
  if (t.rows.empty() || t.rows[0].empty()) slot.container->erase(slot.container->begin() + ptrdiff_t(slot.index));
}

Result<void> InsertRow(Document& doc, const Json& req) {
  auto at = CellLocation(doc, req);
  if (!at) return Fail(at.error());
  Table& t = at->slot.table();
  const std::vector<TableCell>& like = t.rows[at->row];
  std::vector<TableCell> row;
  for (const TableCell& cell : like) row.push_back(EmptyCellLike(cell));
  const size_t where = at->row + (BoolField(req, "insertBelow") ? 1 : 0);
  t.rows.insert(t.rows.begin() + ptrdiff_t(where), std::move(row));
  // Pinned rows stay a block from the top: a row put inside it joins it.
  if (int64_t(where) < t.header_rows) ++t.header_rows;
  return Ok();
}

Result<void> InsertColumn(Document& doc, const Json& req) {
  auto at = CellLocation(doc, req);
  if (!at) return Fail(at.error());
  Table& t = at->slot.table();
  const size_t where = at->column + (BoolField(req, "insertRight") ? 1 : 0);
  for (auto& row : t.rows) {
    const TableCell& like = row[std::min(at->column, row.size() - 1)];
    row.insert(row.begin() + ptrdiff_t(std::min(where, row.size())), EmptyCellLike(like));
  }
  return Ok();
}

Result<void> DeleteRow(Document& doc, const Json& req) {
  auto at = CellLocation(doc, req);
  if (!at) return Fail(at.error());
  Table& t = at->slot.table();
  t.rows.erase(t.rows.begin() + ptrdiff_t(at->row));
  if (int64_t(at->row) < t.header_rows) --t.header_rows;
  DropIfEmpty(at->slot);
  return Ok();
}

Result<void> DeleteColumn(Document& doc, const Json& req) {
  auto at = CellLocation(doc, req);
  if (!at) return Fail(at.error());
  Table& t = at->slot.table();
  for (auto& row : t.rows) {
    if (at->column < row.size()) row.erase(row.begin() + ptrdiff_t(at->column));
  }
  DropIfEmpty(at->slot);
  return Ok();
}

Result<void> PinHeaderRows(Document& doc, const Json& req) {
  auto slot = TableAt(doc, req.contains("tableStartLocation") ? req["tableStartLocation"] : Json());
  if (!slot) return Fail(slot.error());
  auto count = IndexField(req, "pinnedHeaderRowsCount");
  if (!count) return Fail(count.error());
  Table& t = slot->table();
  if (*count < 0 || *count > int64_t(t.rows.size())) {
    return Fail("Invalid pinnedHeaderRowsCount " + std::to_string(*count) + ": the table has " +
                std::to_string(t.rows.size()) + " rows.");
  }
  t.header_rows = *count;
  return Ok();
}

Result<void> InsertTableRequest(Document& doc, const Json& req, Modes modes) {
  auto rows = IndexField(req, "rows");
  if (!rows) return Fail(rows.error());
  auto columns = IndexField(req, "columns");
  if (!columns) return Fail(columns.error());
  auto index = InsertionIndex(doc, req);
  if (!index) return Fail(index.error());
  return ApplyInsertTable(doc, *index, *rows, *columns, modes.insert_style);
}

}  // namespace

bool IsTableRequest(const std::string& kind) {
  return std::find(std::begin(kTableKinds), std::end(kTableKinds), kind) != std::end(kTableKinds);
}

Result<void> ApplyInsertTable(Document& doc, int64_t index, int64_t rows, int64_t columns, InsertStyleMode mode) {
  if (rows < 1 || columns < 1) return Fail("A table must have at least one row and one column.");
  const int64_t end = BodyEnd(doc);
  if (index < 1 || index >= end) {
    return Fail("Index " + std::to_string(index) + " must be less than the end index of the referenced segment, " +
                std::to_string(end) + ".");
  }
  if (auto ok = CheckNotInsidePair(doc, index); !ok) return ok;
  std::optional<ParagraphSlot> slot = ParagraphAt(doc, index);
  if (!slot) {
    return Fail(
        "The insertion index must be inside the bounds of an existing paragraph. You can still create new "
        "paragraphs by inserting newlines.");
  }
  if (slot->container != &doc.body) return Fail("The emulator does not nest tables: a table goes into the body.");
  const size_t at = slot->index;
  if (auto ok = ApplyInsertText(doc, index, "\n", mode); !ok) return ok;
  Table table;
  for (int64_t r = 0; r < rows; ++r) {
    std::vector<TableCell> cells;
    for (int64_t c = 0; c < columns; ++c) cells.push_back(TableCell{{Element{MakeParagraph(U"")}}});
    table.rows.push_back(std::move(cells));
  }
  doc.body.insert(doc.body.begin() + static_cast<ptrdiff_t>(at) + 1, Element{std::move(table)});
  PositionsChanged(doc);
  return Ok();
}

Result<void> ApplyTableRequest(Document& doc, const std::string& kind, const Json& req, Modes modes) {
  if (!req.is_object()) return Fail("The request must be an object.");
  Result<void> done = Ok();
  if (kind == "insertTable") {
    done = InsertTableRequest(doc, req, modes);
  } else if (kind == "insertTableRow") {
    done = InsertRow(doc, req);
  } else if (kind == "insertTableColumn") {
    done = InsertColumn(doc, req);
  } else if (kind == "deleteTableRow") {
    done = DeleteRow(doc, req);
  } else if (kind == "deleteTableColumn") {
    done = DeleteColumn(doc, req);
  } else {
    done = PinHeaderRows(doc, req);
  }
  PositionsChanged(doc);
  return done;
}

}  // namespace skrib::emulator
