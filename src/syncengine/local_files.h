// The engine's side effects on the user's folder: the linked file and its
// backup. Both are replaced atomically, so a reader (the user's editor, the
// next reconcile) sees the old bytes or the new ones, never a torn file.
#pragma once

#include <string>
#include <string_view>

#include "api/api.h"
#include "base/error.h"

namespace skrib::syncengine {

// 64 lowercase hexadecimal digits of the SHA-256 digest of `text`.
std::string hash(std::string_view text);

// Replaces the whole file with `data`. A new file gets mode 0644; an existing
// one keeps its mode.
Result<void> writeFile(const std::string& path, std::string_view data);

// How many older backups are kept beside the newest: file.md.bak.1 (the
// one before the newest) up to file.md.bak.<kOlderBackups>.
inline constexpr int kOlderBackups = 9;

// The newest backup of `localPath`: localPath + ".bak".
std::string backupPath(const std::string& localPath);

// Saves `data` as the newest backup of `localPath`. The earlier ones move up
// one number first (file.md.bak to file.md.bak.1, and so on), so no backup is
// ever overwritten; only the oldest beyond kOlderBackups is dropped. Data
// equal to the newest backup is not saved twice. The backup gets the mode of
// the file it saves (0600 when that cannot be read), never a wider one.
Result<void> backup(const std::string& localPath, std::string_view data);

// The detail of a reconcile that found the local file changed under it.
inline constexpr std::string_view kLocalChangedDetail =
    "the local file changed while syncing; nothing was overwritten, the next sync will merge it";

// writeFile of the pair's file, but only while its path still leads to the
// file the pair is bound to (see boundFile), and that file still holds
// `expected` (the bytes the reconcile read): a save the user made while the
// Doc was being fetched must not be overwritten unseen. Fails with
// kLocalChangedDetail otherwise. The file itself is replaced (its temporary
// file made in its own folder), never a symbolic link that leads to it.
Result<void> replaceIfUnchanged(const api::Sync& sync, std::string_view expected, std::string_view data);

}  // namespace skrib::syncengine
