#pragma once

#include <string>
#include <string_view>

namespace skrib::config {

// The shortest path naming the same file by lexical processing alone:
// repeated and trailing "/" removed, "." elements removed, "name/.." pairs
// removed, ".." at the root dropped. "" becomes ".". Symbolic links are not
// consulted.
std::string CleanPath(std::string_view path);

}  // namespace skrib::config
