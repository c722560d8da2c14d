/*
 * Fills strings from getentropy and can render them as hexadecimal; a failed read gives an error,
 * never partial bytes.
 */
#include "base/random.h"

#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace skrib {

namespace {

// getentropy serves at most this much per call.
constexpr size_t kEntropyChunk = 256;

}  // namespace

Result<std::string> RandomBytes(size_t n) {
  std::string out(n, '\0');
  for (size_t at = 0; at < n; at += kEntropyChunk) {
    // For n = 600 the calls ask for 256, 256 and 88 bytes; n = 0 makes none.
    size_t len = std::min(kEntropyChunk, n - at);
    if (getentropy(out.data() + at, len) != 0) return Fail(std::string("getentropy: ") + std::strerror(errno));
  }
  return out;
}

Result<std::string> RandomHex(size_t n) {
  auto bytes = RandomBytes(n);
  if (!bytes) return Fail(bytes.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * n);
  // Unsigned, so that b >> 4 stays within 0 to 15.
  for (unsigned char b : *bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0f];
  }
  return hex;
}

}  // namespace skrib
