// The table requests of a batch update: insertTable, insertTableRow,
// insertTableColumn, deleteTableRow, deleteTableColumn and
// pinTableHeaderRows, each failing with the detail text of the API's 400
// reply as the other appliers do (appliers.h).
//
// A table takes one position for its start, one for each row's start, one
// for each cell's start, then the cells' content, and one for its end. New
// cells hold one empty paragraph each.
#pragma once

#include <string>

#include "base/error.h"
#include "emulator/batch_update.h"
#include "emulator/doc_model.h"

namespace skrib::emulator {

// The request kinds handled here.
bool IsTableRequest(const std::string& kind);

// Applies one of them; `req` is the request's own object.
Result<void> ApplyTableRequest(Document& doc, const std::string& kind, const Json& req, Modes modes);

// Splits the paragraph at `index` with a newline and puts a table of empty
// cells after the first half, so that the table starts at index + 1. The
// paragraph must lie in the body: tables are not nested.
Result<void> ApplyInsertTable(Document& doc, int64_t index, int64_t rows, int64_t columns, InsertStyleMode mode);

}  // namespace skrib::emulator
