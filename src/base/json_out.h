// The JSON layout of the files the program owns: one flat object of string
// fields, keys in the given order, two spaces of indentation, no newline after
// the closing brace. Strings are escaped as Go's encoder does, HTML-safe:
// "<", ">", "&", U+2028 and U+2029 become \u escapes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skrib {

// A JSON string literal. Invalid UTF-8 bytes are written as \ufffd: JSON
// cannot hold them, and the replacement keeps the file readable.
std::string JsonQuote(std::string_view s);

using JsonField = std::pair<std::string_view, std::string_view>;
std::string JsonIndentedObject(const std::vector<JsonField>& fields);

}  // namespace skrib
