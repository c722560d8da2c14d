// Pipe tables as real Docs tables, both ways. A table of one row per table
// row, one cell per cell, each cell one paragraph: the first row is the
// header, pinned as the Docs editor pins one, and a column's alignment is
// the alignment of its cells' paragraphs.
//
// Only what reads back exactly travels this way. A table whose cells hold
// text that is not in the inline layer's own form ("__b__" reads back as
// "**b**") keeps travelling as monospace lines, which say it byte for byte.
// A left-aligned column reads back unaligned (the service reports a
// paragraph aligned like its parent as not aligned at all), so the
// canonical form of a table that travels as a Docs table writes it so.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "google/document.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// The table goes to the Doc as a Docs table.
bool docsTableHolds(const Node& table);

// Left-aligned columns made unaligned; with none aligned left, no
// alignment at all, as columnAligns reads such a row.
void unalignLeft(std::vector<ColumnAlign>& align);

// Every cell's text reads back from a Docs table cell as itself.
bool cellsReadBackAsWritten(std::span<const std::string_view> cells);

// A table node read from text, its left-aligned columns made unaligned when
// it goes as a Docs table: the form it reads back in.
void unalignLeftColumnsOfDocsTable(Node& table);

// The Docs table of a table node that docsTableHolds.
google::StructuralElement docsTableElement(const Node& table);

// A Docs table as a table node, or why the dialect cannot say it: merged
// cells, a cell of several paragraphs, or a list, heading, image, rule,
// nested table or line break in a cell, each at `group`.
std::expected<Node, Unsupported> readDocsTable(const google::Table& table, int group);

}  // namespace skrib::mdconv
