// Writing a pulled or merged text into the user's file without rewriting
// what the user wrote by hand. The engine compares canonical texts, but a
// person reads the file in their own layout (wrapped lines, "*" bullets,
// "__" emphasis, CR LF): every block whose content is unchanged keeps its
// exact bytes and the lines around it, and only blocks that changed are
// written in canonical form. Lines that belong to no block (kept only in
// the file) stay where they stood.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib::syncengine {

// The bytes to write into a file that holds `original` so that it reads as
// the canonical text `canonical`. The result always canonicalises to
// exactly `canonical`: when the user's layout of a kept block would read
// differently in its new place, every block is written canonically
// instead, still keeping the lines that belong to no block. Fails only
// when even that cannot be done without dropping such lines.
Result<std::string> keepForm(std::string_view original, std::string_view canonical);

// How many titled links of `original` ("[text](url "title")") `written` no
// longer holds with their title: the Doc changed their text or address, and
// a title has no place in the Doc to come back from.
size_t droppedLinkTitles(std::string_view original, std::string_view written);

}  // namespace skrib::syncengine
