// Canonicalize's fast lane. Nearly every block of a real text is prose,
// lists, quotes, headings or code whose plain rendering reads back as
// itself; for those, building a node only to write it out again and check
// it was most of the cost. The writer here reads such a block and writes
// its canonical text in the same pass. It gives up on anything it cannot
// show is written exactly as the node path would write it and reads back
// the same: a possible refusal, or text whose markers it cannot show are
// read as they were. The caller then
// takes the block through the node path, which also keeps every refusal
// and its order as they were.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace skrib::mdconv {
class LinkDefinitions;
}

namespace skrib::mdconv::detail {

// The block that starts at the non-blank line `i`, written onto the end of
// `out` in the form Canonicalize gives it, and the index of the line after
// it; nothing (and `out` as it was) when the block needs the node path.
// `joinBuffer` is scratch space kept from block to block; `links` are the
// text's link definitions, which the node path reads references by. A line
// of a list or quote whose text is not plain is written here too, in the
// style the node path gives it, so that one such line does not send its
// whole block there.
std::optional<size_t> appendPlainBlock(std::span<const std::string_view> lines, size_t i, std::string& out,
                                       std::string& joinBuffer, const LinkDefinitions* links = nullptr);

// The inline text `text` (one trimmed line's worth) written onto `out` as
// writeInlines(scanInline(text), {}) would write it; false when the scan
// could refuse it or the spans might not read back from what is written
// (`out` then holds a partial write for the caller to drop).
bool appendPlainInlines(std::string_view text, std::string& out);

}  // namespace skrib::mdconv::detail
