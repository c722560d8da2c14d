// Searches over the bytes of a text, sixteen at a time where the machine has
// the instructions for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace skrib {

// How many bytes of `s` are `c`.
size_t CountByte(std::string_view s, char c);
// Whether `first` is directly followed by `second` anywhere in `s`.
bool HasBytePair(std::string_view s, char first, char second);

}  // namespace skrib
