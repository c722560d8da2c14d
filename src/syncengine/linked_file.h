// A pair is bound to the file it was linked to, not to whatever its path
// leads to now: a path swapped for a link to another file (another pair's,
// say), for a FIFO or for a device is never read from or written to.
#pragma once

#include <cstddef>
#include <string>

#include "api/api.h"
#include "base/error.h"

namespace skrib::syncengine {

// The most a linked file may hold. A Google Doc holds about 1.02 million
// characters, which is up to about 4.1 MB of UTF-8; the cap leaves room
// above that for the lines only the file holds (front matter, link
// definitions) and still bounds what one read may cost.
inline constexpr size_t kMaxLinkedFileBytes = size_t{8} << 20;

// The file the pair's path leads to now, every symbolic link resolved, when
// that is still the file the pair was bound to (sync.RealPath; any file
// when that is empty). A path that leads nowhere fails as a missing file
// (IsNotExist); one that leads to another file fails saying so.
Result<std::string> boundFile(const api::Sync& sync);

// The bytes of the pair's file: boundFile, then a read that neither blocks
// nor takes more than kMaxLinkedFileBytes, of a regular file only.
Result<std::string> readLinked(const api::Sync& sync);

}  // namespace skrib::syncengine
