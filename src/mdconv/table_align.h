// Column alignment of pipe tables. The canonical delimiter row keeps it
// (":--", "--:", ":-:"): a Docs table holds a centred or right-aligned
// column, and a table travelling as monospace text shows that row as it
// stands. (A left-aligned column of a Docs table reads back unaligned; see
// doc_tables.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/model.h"

namespace skrib::mdconv {

// The first line of the Doc form of a table with an aligned column. Without
// it, monospace lines whose delimiter row holds a colon read as code, as they
// always have: a code block holding such a table is written that way. The
// line starts like a language marker line but with a space after "lang:",
// which no code block's language begins with.
inline constexpr std::string_view kAlignedTableMarker = "\u200b\u200blang: table";

// The alignment of the first `width` columns of a delimiter row: empty when
// no column is aligned, nothing when a cell holds a colon other than one at
// either end.
std::optional<std::vector<ColumnAlign>> columnAligns(std::string_view delimiterRow, size_t width);

// A delimiter cell of `width` bytes (at least three).
void appendDelimiterCell(std::string& out, ColumnAlign align, size_t width);

}  // namespace skrib::mdconv
