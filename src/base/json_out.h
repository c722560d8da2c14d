// The JSON layout of the files the program owns: one flat object of string
// fields, keys in the given order, two spaces of indentation, no newline after
// the closing brace. Strings are escaped as Go's encoder does, HTML-safe:
// "<", ">", "&", U+2028 and U+2029 become \u escapes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace skrib {

// A JSON string literal. Invalid UTF-8 bytes are written as \ufffd: JSON
// cannot hold them, and the replacement keeps the file readable.
std::string JsonQuote(std::string_view s);

using JsonField = std::pair<std::string_view, std::string_view>;
std::string JsonIndentedObject(const std::vector<JsonField>& fields);

// The same text given to `sink` in pieces of at most a few tens of
// kilobytes, never built whole: the texts of a snapshot are megabytes each.
// Stops at the sink's first failure and returns it.
Result<void> WriteJsonIndentedObject(const std::vector<JsonField>& fields,
                                     const std::function<Result<void>(std::string_view)>& sink);

}  // namespace skrib
