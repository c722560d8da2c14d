// How a sync ID names a file of its own in one of the store's folders.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace skrib::state::detail {

// True when `id` is one file-name component: no ID may reach outside its
// folder ("..", "a/b") or be cut short by the operating system (a NUL byte).
inline bool IsOneFileName(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

// The refusal of an ID that IsOneFileName turns down.
inline Result<void> CheckSyncID(std::string_view id) {
  if (IsOneFileName(id)) return Ok();
  return Fail("invalid sync ID " + Quote(id) + ": not usable as a file name");
}

}  // namespace skrib::state::detail
