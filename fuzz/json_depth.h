// How deeply a JSON text nests its arrays and objects, strings skipped.
// The emulator copies and walks documents recursively, as a stand-in for the
// service may: the fuzz targets hand it only documents of a depth that real
// ones have, while the program's own decoder takes every depth.
#pragma once

#include <cstddef>
#include <string_view>

namespace skrib::fuzz {

inline constexpr size_t kEmulatorMaxDepth = 64;

inline size_t jsonDepth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace skrib::fuzz
