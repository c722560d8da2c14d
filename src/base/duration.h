// Durations in the flag form the user types ("20s", "1h30m", "1.5h",
// "300ms") and the compact form the program prints ("1h0m0s", "20s",
// "1.5s", "300ms", "0s").
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib {

using Duration = std::chrono::nanoseconds;

// One or more decimal numbers, each with a unit (ns, us, µs, ms, s, m, h),
// optionally signed; "0" alone is zero.
Result<Duration> ParseDuration(std::string_view text);

std::string FormatDuration(Duration d);

}  // namespace skrib
