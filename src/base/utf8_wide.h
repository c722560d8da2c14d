// A wide first pass over UTF-8 text for FirstInvalidUtf8, chosen at run time
// where the processor has the instructions; the rune-by-rune check finishes
// from where it stops.
#pragma once

#include <cstddef>

namespace skrib::detail {

// An offset at a rune boundary before which `p[0, n)` is known to be valid
// UTF-8: the start of the stretch holding the first fault, or of the last
// few bytes, which the caller checks rune by rune. 0 when no wide check runs
// on this machine.
size_t ValidUtf8PrefixWide(const unsigned char* p, size_t n);

}  // namespace skrib::detail
