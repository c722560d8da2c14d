// The daemon's side of a move: a linked file renamed within its folder (by
// mv, a file manager) keeps its sync as `skrib mv` would have kept it. A
// rename is told from an editor's save by what is left once the saves have
// settled: an editor that renames the file away (to a backup name) writes
// the old name again, while a rename leaves the old name gone and the same
// file under another name. The new name must keep the old one's extension,
// which also keeps editors' backups and swap files (`a.md~`, `.a.md.swp`,
// `a.md.bak`) from ever being taken for the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "state/state.h"

namespace skrib::cli {

// Which file a path names, the same under any of its names. A rename
// changes none of it; the size and the time of the last write tell the file
// from a new one that reuses the number of a deleted one.
struct fileID {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const fileID&) const = default;
};

// The file at `path` when it is a regular file itself (not a symbolic link:
// renaming a link does not move the file it leads to).
std::optional<fileID> regularFileID(const std::string& path);

// Where the file `id`, last seen at `oldPath`, is now: another name in the
// same folder with the same extension, while `oldPath` itself is gone.
// Nothing when the old name is there (a save), or the file is not found.
std::optional<std::string> renamedWithinFolder(const std::string& oldPath, const fileID& id);

// Carries the pair `syncID` over to `to` under the pair's lock, as
// `skrib mv` does after the fact; gives the new pair's link. Refused when
// the pair is no longer linked here or `to` is linked already.
Result<state::Link> followRename(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                                 const std::string& syncID, const std::string& to);

}  // namespace skrib::cli
