// The reconciliation of one linked pair: a local Markdown file and a Google
// Doc are brought into agreement against the last text both sides agreed on
// (the base, kept in the pair's snapshot). The Doc is pulled into the file,
// the file pushed into the Doc, or both merged block by block with the Doc
// winning conflicts.
//
// Invariants:
// - Whenever Doc content wins over different local content, the local file's
//   previous bytes are saved beside it (the file + ".bak", earlier backups
//   kept under numbers) before anything else is written.
// - Effects happen in the order backup, Doc, local file, snapshot. Before a
//   Doc write the snapshot records it as pending, so a write whose outcome
//   was never saved (a killed process, a lost reply) is recognised in the Doc
//   next time and never taken for someone else's edit; the snapshot's base
//   changes only once a reconcile has finished, so a failure part-way keeps
//   the old base and the next reconcile starts again from it.
// - A save made from an editor that never reloaded the engine's last write
//   into the file is merged against the text that editor had, so it cannot
//   undo a colleague's edit it never showed.
// - Nothing outside the supported dialect is ever written, and nothing is
//   merged from a file holding what a Doc cannot hold: such a pair ends
//   "unsupported" with the reason and place.
// - Every failure is an outcome, never an exception or a stop.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "base/context.h"
#include "base/error.h"
#include "google/document.h"
#include "google/request.h"
#include "mdconv/mdconv.h"
#include "state/state.h"

namespace skrib::syncengine {

// The pair status words the backend shows.
inline constexpr std::string_view kStatusSynced = "synced";
inline constexpr std::string_view kStatusClashResolved = "clash_resolved";
inline constexpr std::string_view kStatusUnsupported = "unsupported";
inline constexpr std::string_view kStatusError = "error";
inline constexpr std::string_view kStatusPaused = "paused";  // sent by the daemon when it stops

// What a reconcile wrote: the Doc, the file, or both.
enum class Change { kNone, kPushed, kPulled, kMerged };

// The result of one reconciliation: a status word and a detail text (empty
// for "synced"). `change` is for the daemon's log only: the backend sees the
// status and the detail, and so does equality.
struct Outcome {
  std::string status;
  std::string detail;
  Change change = Change::kNone;
  // Nothing was done because the Doc must be read again: soon, not at the
  // next poll.
  bool readAgain = false;

  // This outcome, saying what was written to reach it.
  Outcome Wrote(bool doc, bool file) &&;

  bool operator==(const Outcome& o) const { return status == o.status && detail == o.detail; }
};

// A DocClient gives this error (possibly wrapped) when BatchUpdate was refused
// because the Doc changed after the copy the requests were computed on.
extern const Error ErrDocChanged;

// The engine's view of Google Docs access.
class DocClient {
 public:
  virtual ~DocClient() = default;

  virtual Result<google::Document> GetDocument(const Context& ctx, const std::string& docID) = 0;

  // Applies block-level edits whose block indexes were computed on
  // `computedOn`. Must not apply them to any other revision of the Doc: a Doc
  // changed since is refused with ErrDocChanged and left untouched. Gives
  // the Doc's revision after the write (empty when the service named none),
  // so that nothing needs reading again to learn it.
  virtual Result<std::string> BatchUpdate(const Context& ctx, const std::string& docID,
                                          const google::Document& computedOn,
                                          const std::vector<google::Request>& requests) = 0;

  // Part of the interface for other users; the engine never calls it.
  virtual Result<std::string> DocModifiedTime(const Context& ctx, const std::string& docID) = 0;
};

// Receives the outcome of every reconciliation. An empty lastSyncedAt means
// the pair was not synced now.
class StatusReporter {
 public:
  virtual ~StatusReporter() = default;
  virtual Result<void> UpdateSyncStatus(const Context& ctx, const std::string& syncID, const std::string& status,
                                        const std::string& detail, const std::string& lastSyncedAt) = 0;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The engine's own writes of linked files, remembered so that the watcher's
// report of one is not taken for a save: reconciling it would only read the
// Doc once more to find nothing to do. Only a file that still holds exactly
// the bytes written, under the identity the write gave it, is taken for the
// write; anything else is a change to reconcile. Safe for the engine's
// threads and the daemon's loop at once.
class OwnWrites {
 public:
  // Before the engine replaces `path` with `bytes`.
  void Expect(const std::string& path, std::string_view bytes);
  // After it: `landed` false forgets the write.
  void Done(const std::string& path, bool landed);
  // For a change the watcher reported at `path`: true when the file is the
  // engine's last write there and no report has been taken for it yet.
  bool Consume(const std::string& path);

 private:
  struct identity {
    unsigned long long device = 0, inode = 0;
    bool operator==(const identity&) const = default;
  };
  struct written {
    std::string hash;
    size_t size = 0;
    std::optional<identity> id;  // known once the write has landed
  };
  std::mutex mu_;
  std::map<std::string, written> byPath_;
};

// What a reconcile would write, for a rehearsal (`skrib sync --dry-run`):
// each write it would make is recorded here instead of being made.
struct Rehearsal {
  std::optional<std::string> backup;  // the backup file the local text would go to
  // The Doc's Markdown before and after, and how many edit requests the
  // write would send; none: the Doc would not be written.
  std::optional<std::pair<std::string, std::string>> doc;
  size_t docRequests = 0;
  // The file's bytes before and after; none: the file would not be written.
  std::optional<std::pair<std::string, std::string>> file;
  size_t conflicts = 0;  // blocks both sides changed, where the Doc wins
};

// One engine serves every pair. Its fields are set by its creator and never
// changed; it keeps nothing between calls. Two reconciles of the same pair
// must not run at once (they share the file, the Doc and the snapshot).
struct Engine {
  DocClient* Docs = nullptr;           // required; not owned
  StatusReporter* Reporter = nullptr;  // optional; not owned; absent: nothing is reported
  Clock Now;                           // optional; absent: the system clock
  OwnWrites* Writes = nullptr;         // optional; not owned; told of every write of a linked file
  // Optional; not owned. When set, the reconcile writes nothing anywhere (no
  // file, backup, Doc or snapshot) and records here what it would write;
  // the outcome is the one the writes would have led to. One pair at a time.
  Rehearsal* Rehearse = nullptr;

  // Reconciles the pair and reports the outcome (a report that fails does
  // not change it). Only "synced" and "clash_resolved" carry a last-synced
  // time. Of a Doc of several tabs only the first is synced, and the detail
  // says "syncing the first of N tabs" (N counts nested tabs too).
  Outcome Reconcile(const Context& ctx, const api::Sync& sync) const;

  // The same, without the report.
  Outcome reconcile(const Context& ctx, const api::Sync& sync) const;

  // Reports an outcome of the pair, as Reconcile does, for a caller that
  // decides which outcomes are worth a report; nothing without a Reporter.
  Result<void> Report(const Context& ctx, const api::Sync& sync, const Outcome& outcome) const;

 private:
  // The reconcile, telling `tabs` how many tabs the Doc has once it is read.
  Outcome reconcileTabs(const Context& ctx, const api::Sync& sync, int& tabs) const;
  // `original` is the local file as read at the start of the reconcile.
  Outcome firstLink(const Context& ctx, mdconv::DocReading& read, const std::string& original,
                    const std::string& local, const api::Sync& sync) const;
  // Makes the Doc (as `read`) hold `md`.
  // Before anything is sent, `writeAhead` is saved with the write recorded
  // as pending; `localMD` is the local text the write carries. Gives the
  // Doc's revision after the write (the read one when nothing needed
  // writing). Of `read`, only its Markdown is kept: its blocks are let go
  // once the edits are computed.
  Result<std::string> pushToDoc(const Context& ctx, mdconv::DocReading& read, const std::string& md,
                                const std::string& localMD, state::SnapshotView writeAhead) const;
  // Saves `md` as the new base with the Doc's revision (none: empty), no
  // pending write and the recent bases `recent`, and returns (status,
  // detail), or an "error" outcome when the save fails.
  // `earlier` are the revisions to record as seen before `revision`.
  Outcome adopt(std::string revision, const std::string& md, std::string_view status, std::string detail,
                const api::Sync& sync, std::span<const std::string> recent = {},
                std::span<const std::string> earlier = {}) const;
  // Writes the canonical text into the file that held `expected`, keeping
  // the file's own form of every unchanged block (keepForm), only while it
  // still holds `expected`; the bytes written are told to Writes. Returns
  // what the status should add: where the link titles went that the Doc's
  // edit left without their links (saved in the backup first), or nothing.
  Result<std::string> writeLocal(const api::Sync& sync, std::string_view expected, std::string_view canonical) const;
  // The pair as linked now with the base `base` (whose hash is `baseHash`)
  // at `revision`, synced at `syncedAt`, without a pending write or recent
  // bases. A view: the caller keeps every text it names.
  static state::SnapshotView snapshotOf(const api::Sync& sync, std::string_view base, std::string_view baseHash,
                                        std::string_view revision, std::string_view syncedAt);
  // Saves the local text to the file's backup, or records that it would.
  Result<void> saveBackup(const std::string& path, std::string_view data) const;
  // The present time as a snapshot records it.
  std::string syncedNow() const;
  std::chrono::system_clock::time_point now() const;
};

// Removes what writes of the pairs' files (each linked file, its newest
// backup and its snapshot) left behind when a run was killed part-way. For
// the start of a run, before any reconcile.
void RemoveLeftovers(const std::vector<api::Sync>& syncs);

}  // namespace skrib::syncengine
