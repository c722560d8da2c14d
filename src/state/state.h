// The per-pair snapshots: for each linked pair, the last text on which the
// file and the Doc agreed, the base of the next three-way merge. One file per
// pair, `skrib/state/<sync ID>.json` in the configuration base folder: one
// JSON object with the seven keys below in order, all always written, two
// spaces of indentation, no newline after the closing brace, escaped as the
// credentials file is. Written with mode 0600 in a folder created 0700,
// replaced atomically. Nothing here deletes a snapshot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib::state {

struct Snapshot {
  std::string SyncID{};         // sync_id: the pair's ID from the backend; names the file
  std::string LocalPath{};      // local_path: absolute path of the Markdown file
  std::string DocID{};          // doc_id
  std::string BaseMD{};         // base_md: the agreed text, canonical Markdown
  std::string DocRevisionID{};  // doc_revision_id: empty when none was known
  std::string LocalHash{};      // local_hash: SHA-256 of BaseMD, 64 lowercase hex digits
  std::string SyncedAt{};       // synced_at: RFC 3339 UTC, whole seconds, "Z"

  bool operator==(const Snapshot&) const = default;
};

// The snapshot folder, cleaned. Fails only when the base folder cannot be
// determined.
Result<std::string> StateDir();

// The snapshot file of `syncID`. The ID must be usable as one file-name
// component: empty, ".", "..", and IDs holding "/" or a NUL byte are
// refused, so no ID can reach outside the snapshot folder.
Result<std::string> Path(std::string_view syncID);

// The stored snapshot; std::nullopt when the pair has no file (never synced
// on this computer). Read and parse errors are returned as they are; keys
// other than the seven are ignored, missing keys read as empty.
Result<std::optional<Snapshot>> Load(std::string_view syncID);

// Writes the snapshot of `snapshot.SyncID`, creating the folder as needed.
// Invalid UTF-8 in a value is stored as U+FFFD (JSON cannot hold it).
Result<void> Save(const Snapshot& snapshot);

}  // namespace skrib::state
