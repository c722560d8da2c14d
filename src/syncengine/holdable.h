// Bytes of a local file that no Doc can hold as they are: the service drops
// control characters and private-use characters from inserted text, and a
// carriage return that does not end a CR LF line end has no Doc form. Such a
// file is refused before the Doc is read or written, so nothing is ever
// merged from it. Lines that only the file holds (front matter, link
// definitions) never reach the Doc and may hold anything.
#pragma once

#include <optional>
#include <string_view>

#include "mdconv/model.h"

namespace skrib::syncengine {

// The first thing in `text` a Doc cannot hold, with its line; none when the
// Doc can hold all of it.
std::optional<mdconv::Unsupported> unholdable(std::string_view text);

}  // namespace skrib::syncengine
