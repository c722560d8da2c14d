// Fuzz inputs that carry several texts: the pieces between NUL bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skrib::fuzz {

// The first N-1 pieces end at a NUL byte; the last takes the rest, NULs and
// all. Missing pieces are empty.
template <size_t N>
std::array<std::string_view, N> splitInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::array<std::string_view, N> pieces{};
  for (size_t i = 0; i + 1 < N; ++i) {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) {
      pieces[i] = rest;
      return pieces;
    }
    pieces[i] = rest.substr(0, nul);
    rest.remove_prefix(nul + 1);
  }
  pieces[N - 1] = rest;
  return pieces;
}

}  // namespace skrib::fuzz
