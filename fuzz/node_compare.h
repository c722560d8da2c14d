// Node comparison as a reader of the rendered text sees it: adjacent plain
// spans read back as one span and an empty plain span leaves no trace, so
// two nodes whose spans differ only that way have the same content.
#pragma once

#include <vector>

#include "mdconv/canonicalize.h"
#include "mdconv/model.h"

namespace skrib::fuzz {

inline std::vector<mdconv::Node> asRead(std::vector<mdconv::Node> nodes) {
  for (auto& n : nodes) n = mdconv::detail::asWritten(std::move(n));
  return nodes;
}

}  // namespace skrib::fuzz
