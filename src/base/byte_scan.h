// Searches over the bytes of a text, sixteen at a time where the machine has
// the instructions for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace skrib {

// How many bytes of `s` are `c`.
size_t CountByte(std::string_view s, char c);
// Two bytes, the first directly followed by the second.
struct BytePair {
  char first;
  char second;
};

// Whether `one` or `other` stands anywhere in `s`, found in one pass.
bool HasEitherBytePair(std::string_view s, BytePair one, BytePair other);

}  // namespace skrib
