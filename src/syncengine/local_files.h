// The engine's side effects on the user's folder: the linked file and its
// backup. Both are replaced atomically, so a reader (the user's editor, the
// next reconcile) sees the old bytes or the new ones, never a torn file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib::syncengine {

// 64 lowercase hexadecimal digits of the SHA-256 digest of `text`.
std::string hash(std::string_view text);

// Replaces the whole file with `data`. A new file gets mode 0644; an existing
// one keeps its mode.
Result<void> writeFile(const std::string& path, std::string_view data);

// writeFile of `data` to `localPath` + ".bak", replacing any earlier backup.
Result<void> backup(const std::string& localPath, std::string_view data);

// The detail of a reconcile that found the local file changed under it.
inline constexpr std::string_view kLocalChangedDetail =
    "the local file changed while syncing; nothing was overwritten, the next sync will merge it";

// writeFile, but only while the file still holds `expected` (the bytes the
// reconcile read): a save the user made while the Doc was being fetched must
// not be overwritten unseen. Fails with kLocalChangedDetail otherwise.
Result<void> replaceIfUnchanged(const std::string& path, std::string_view expected, std::string_view data);

}  // namespace skrib::syncengine
