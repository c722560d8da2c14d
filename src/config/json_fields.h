// Reading the flat JSON files the program owns (the credentials file and the
// snapshots): any JSON object is accepted, keys that are not asked for are
// ignored whatever their value, a missing key or a null reads as "".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace skrib::config {

// The values of `keys` in `json`, in the order of `keys`. Fails when `json`
// is not one well-formed JSON object or when an asked-for key holds anything
// but a string or null; the message begins with `source` (the file's path).
Result<std::vector<std::string>> ReadStringFields(std::string_view json, std::span<const std::string_view> keys,
                                                  std::string_view source);

}  // namespace skrib::config
