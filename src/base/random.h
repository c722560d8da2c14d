// Bytes nobody can predict, straight from the operating system's random
// source, for identifiers that double as secrets.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace skrib {

// `n` bytes from the OS random source. Fails only when that source does.
Result<std::string> RandomBytes(size_t n);

// `n` random bytes as 2n lowercase hexadecimal digits.
Result<std::string> RandomHex(size_t n);

}  // namespace skrib
