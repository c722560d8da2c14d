// The per-pair snapshots: for each linked pair, the last text on which the
// file and the Doc agreed, the base of the next three-way merge. One file per
// pair, `skrib/state/<sync ID>.json` in the configuration base folder: one
// JSON object with the seven keys below in order, all always written, then
// the keys of a pending Doc write, of the recent bases and of the earlier
// revisions, written only when
// they hold something (so a snapshot with neither is the seven-key file of
// earlier versions); two spaces of indentation, no newline after the closing
// brace, escaped as the credentials file is. Written with mode 0600 in a
// folder created 0700, replaced atomically. Nothing here deletes a snapshot.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // A Doc write that may have landed without its outcome being saved,
  // recorded before it is sent: the text written (pending_md), the Doc's
  // text it was computed on (pending_doc_md) at revision
  // pending_revision_id, and the local text it carries (pending_local_md).
  // pending_hash is the engine's hash of PendingMD; empty when nothing is
  // pending, and then the other four are not written.
  std::string PendingMD{};
  std::string PendingDocMD{};
  std::string PendingLocalMD{};
  std::string PendingRevisionID{};
  std::string PendingHash{};

  // Local texts that the engine's writes of Doc content into the file
  // replaced, newest first (recent_base_1, recent_base_2, ...; at most
  // kMaxRecentBases, none empty): what an editor that did not reload the
  // file may still hold.
  std::vector<std::string> RecentBases{};

  // Revision IDs of the Doc seen before DocRevisionID, newest first
  // (earlier_revision_ids, one a line; at most kMaxEarlierRevisions): a read
  // that names one of them is an older copy of the Doc, never acted on.
  std::vector<std::string> EarlierRevisions{};

  bool operator==(const Snapshot&) const = default;
};

inline constexpr size_t kMaxEarlierRevisions = 16;

inline constexpr size_t kMaxRecentBases = 3;

// The fields of a Snapshot, by reference to texts the caller holds: the
// engine records a pending Doc write from texts of megabytes it already has,
// and copying each of them into a Snapshot only to save it would multiply
// what a large pair costs.
struct SnapshotView {
  std::string_view SyncID{}, LocalPath{}, DocID{}, BaseMD{}, DocRevisionID{}, LocalHash{}, SyncedAt{};
  std::string_view PendingMD{}, PendingDocMD{}, PendingLocalMD{}, PendingRevisionID{}, PendingHash{};
  std::span<const std::string> RecentBases{};
  std::span<const std::string> EarlierRevisions{};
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
// other than the ones above are ignored, missing keys read as empty.
Result<std::optional<Snapshot>> Load(std::string_view syncID);

// Deletes the snapshot of `syncID`, so a pair linked again under that ID
// starts afresh instead of merging against a base of another time. False
// when there was none.
Result<bool> RemoveSnapshot(std::string_view syncID);

// Writes the snapshot of `snapshot.SyncID`, creating the folder as needed.
// Invalid UTF-8 in a value is stored as U+FFFD (JSON cannot hold it). Recent
// bases past kMaxRecentBases, and empty ones, are not written.
Result<void> Save(const Snapshot& snapshot);
// The same from texts held elsewhere; the file is the one the equal
// Snapshot gives. Written to the file as it is made, never held whole.
Result<void> SaveView(const SnapshotView& snapshot);

// The pairs this computer linked. `skrib add` records each pair it makes,
// and the daemon syncs only pairs recorded here with the same path and Doc,
// so a pair the backend lists that this computer never made is never read
// or written. One file per pair, `skrib/links/<sync ID>.json` in the base
// folder: the keys sync_id, local_path and doc_id in that order, then
// doc_title and real_path, each only when it holds something, laid out
// and escaped as a snapshot is, mode 0600 in a folder made 0700, replaced
// atomically. Saving or removing one link never rewrites another, so two
// commands at once cannot lose each other's link.
//
// Computers that synced before links were recorded hold snapshots instead,
// and each snapshot names its pair's path and Doc. Until the links folder
// exists, those snapshots are the links, and the folder is first made
// holding them; from then on the folder alone decides.
struct Link {
  std::string SyncID{};     // sync_id: the pair's ID from the backend; names the file
  std::string LocalPath{};  // local_path: absolute and clean, as `add` made it
  std::string DocID{};      // doc_id
  std::string DocTitle{};   // doc_title: the Doc's title when it was linked; may be empty
  // real_path: the file LocalPath led to when it was linked, every symbolic
  // link resolved; the pair syncs that file only. Empty in links of earlier
  // versions.
  std::string RealPath{};

  bool operator==(const Link&) const = default;
};

// The links folder, cleaned. Fails only when the base folder cannot be
// determined.
Result<std::string> LinksDir();

// Every link of this computer, ordered by sync ID. A link file that cannot
// be read or parsed, or that names another sync ID than its file, is an
// error: the daemon must not guess which pairs are its own.
Result<std::vector<Link>> LoadLinks();

// Records `link`, replacing the link of the same sync ID and dropping any
// other link of the same path: one file syncs with one Doc. The sync ID must
// be usable as a file name and the path must pass CheckLinkPath.
Result<void> SaveLink(const Link& link);

// Forgets the link of `syncID`; false when there was none.
Result<bool> RemoveLink(std::string_view syncID);

// Held by the daemon for the whole of a pass of a pair, and by `remove`
// while it forgets the pair: a remove waits for the pass under way, and a
// pass that starts after it finds the pair gone (IsLinked) and leaves it
// be, so no snapshot comes back. An flock on "<sync ID>.lock" in the
// snapshot folder: it goes with the process however that ends.
class PairLock {
 public:
  // Takes the pair's lock, waiting at most `wait` for its holder; after
  // that fails with "a sync of the pair is under way".
  static Result<PairLock> Take(std::string_view syncID, std::chrono::milliseconds wait);

  PairLock(PairLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}
  PairLock& operator=(PairLock&&) = delete;
  ~PairLock();

  // Deletes the lock's file, for a pair being forgotten; the lock stays
  // held until this value goes.
  void RemoveFile();

 private:
  PairLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Whether `syncID` is among this computer's links now.
Result<bool> IsLinked(std::string_view syncID);

// The path with every symbolic link resolved; std::nullopt when it leads
// nowhere.
std::optional<std::string> RealFile(const std::string& path);

// The file a link binds its pair to: its RealPath. Links of earlier
// versions did not record one: their pair is bound to the file its path
// leads to now, or to none ("") while it leads nowhere.
std::string BoundFile(const Link& link);

// Pairs unlinked on this computer, by `skrib remove` or by `add --force`
// linking the file to another Doc. The backend deletes no pair, so it goes
// on listing them; the daemon skips them without a word, where a pair it
// never knew is named. One file per pair, `skrib/removed/<sync ID>.json`,
// laid out as its link was, in a folder made 0700.
Result<std::string> RemovedDir();
Result<void> RememberRemoved(const Link& link);
// Every pair remembered as removed, ordered by sync ID; a record that
// cannot be read is left out. None when the folder does not exist.
Result<std::vector<Link>> LoadRemoved();

// Whether `path` may be a linked file: absolute and clean, and outside
// skrib's own folder, both the one in use and the user's default one, where
// the credentials, snapshots and links live. Symbolic links are followed
// for that test where they resolve, so a link pointing at the credentials
// file is refused too. The file need not exist.
Result<void> CheckLinkPath(std::string_view path);

}  // namespace skrib::state
