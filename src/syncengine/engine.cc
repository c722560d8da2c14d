#include <time.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "mdconv/mdconv.h"
#include "state/state.h"
#include "syncengine/history.h"
#include "syncengine/linked_file.h"
#include "syncengine/holdable.h"
#include "syncengine/local_files.h"
#include "syncengine/mass_removal.h"
#include "syncengine/merge.h"
#include "syncengine/preserve_form.h"
#include "syncengine/revisions.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

const Error ErrDocChanged("the Doc changed after it was read");

namespace {

// UTC, RFC 3339 with whole seconds: 2025-03-01T14:05:09Z.
std::string formatUTC(std::chrono::system_clock::time_point t) {
  time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  struct tm tm {};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Frees the text's memory, not only its length.
void release(std::string& text) {
  text.clear();
  text.shrink_to_fit();
}

Outcome errorOutcome(std::string detail) { return {std::string(kStatusError), std::move(detail)}; }

}  // namespace

Outcome Outcome::Wrote(bool doc, bool file) && {
  change = doc && file ? Change::kMerged : doc ? Change::kPushed : file ? Change::kPulled : Change::kNone;
  return std::move(*this);
}

std::chrono::system_clock::time_point Engine::now() const {
  return Now ? Now() : std::chrono::system_clock::now();
}

Outcome Engine::Reconcile(const Context& ctx, const api::Sync& sync) const {
  Outcome outcome = reconcile(ctx, sync);
  // The outcome stands whatever the backend says; the daemon learns of a
  // revoked device through its reporter.
  (void)Report(ctx, sync, outcome);
  return outcome;
}

Result<void> Engine::Report(const Context& ctx, const api::Sync& sync, const Outcome& outcome) const {
  if (Reporter == nullptr) return Ok();
  std::string lastSynced;
  if (outcome.status == kStatusSynced || outcome.status == kStatusClashResolved) lastSynced = formatUTC(now());
  return Reporter->UpdateSyncStatus(ctx, sync.ID, outcome.status, outcome.detail, lastSynced);
}

Outcome Engine::reconcile(const Context& ctx, const api::Sync& sync) const {
  int tabs = 0;
  Outcome outcome = reconcileTabs(ctx, sync, tabs);
  // Only the first tab is read and written; every pass says so, whatever
  // its outcome, so that the other tabs are never taken for synced.
  if (tabs > 1) {
    if (!outcome.detail.empty()) outcome.detail += "; ";
    outcome.detail += fmt::format("syncing the first of {} tabs", tabs);
  }
  return outcome;
}

Outcome Engine::reconcileTabs(const Context& ctx, const api::Sync& sync, int& tabs) const {
  auto original = readLinked(sync);
  if (!original) {
    const Error& e = original.error();
    return errorOutcome(IsNotExist(e) ? "file missing: " + e.message() : e.message());
  }

  auto local = mdconv::Canonicalize(*original);
  if (!local) return {std::string(kStatusUnsupported), mdconv::QuotePlace(local.error(), *original).Error()};
  if (auto refusal = unholdable(*original)) return {std::string(kStatusUnsupported), mdconv::QuotePlace(*refusal, *original).Error()};

  // The canonical text is written with room to spare; it is held to the end.
  local->shrink_to_fit();
  // A file already in canonical form is held once: its bytes are that text.
  const std::string* bytes = &*original;
  if (*original == *local) {
    release(*original);
    bytes = &*local;
  }

  auto doc = Docs->GetDocument(ctx, sync.GoogleDocID);
  if (!doc) return errorOutcome("doc fetch: " + doc.error().message());
  tabs = doc->TabCount;

  // Loading the state holds its file and the texts decoded from it at once:
  // done before the Doc is read into Markdown, that is not the reconcile's
  // peak on a large pair.
  auto snapshot = state::Load(sync.ID);
  if (!snapshot) return errorOutcome("state load: " + snapshot.error().message());

  if (snapshot->has_value() && isStaleRead(**snapshot, doc->RevisionID)) {
    Outcome stale{std::string(kStatusError), std::string(kStaleReadDetail)};
    stale.readAgain = true;
    return stale;
  }

  auto read = mdconv::ReadDoc(*doc);
  if (!read) return {std::string(kStatusUnsupported), mdconv::QuotePlace(read.error(), *doc).Error()};
  const std::string* docMD = &read->Markdown;

  if (!snapshot->has_value()) return firstLink(ctx, *read, *bytes, *local, sync);

  // Texts of a large pair are megabytes each, and the write-ahead save
  // comes when most of them are held: each is held once and viewed from
  // there on.
  state::Snapshot& prior = **snapshot;
  const std::string* agreed = &agreedBase(prior, *doc, *docMD, *local);
  // Google names a Doc's revision to its editors only. A read without one
  // that still holds the text agreed at the recorded revision is taken to be
  // at it: recording no revision would make that one an earlier revision,
  // and the first read once edit access is given would look like a copy
  // that lags behind, for good.
  const bool keepsRevision = doc->RevisionID.empty() && agreed == &prior.BaseMD && *docMD == prior.BaseMD;
  const std::string readRevision = keepsRevision ? prior.DocRevisionID : doc->RevisionID;
  if (*agreed == *docMD) {
    // The Doc's Markdown stands for the snapshot's own copy.
    agreed = docMD;
    for (std::string* text : {&prior.BaseMD, &prior.PendingMD, &prior.PendingDocMD, &prior.PendingLocalMD}) {
      release(*text);
    }
  }
  const std::string agreedHash = hash(*agreed);
  const std::vector<std::string>& recent = prior.RecentBases;
  // A write that is cut short must leave the agreed base and the recent
  // bases as they are, only the pending write changed.
  state::SnapshotView writeAhead = snapshotOf(sync, *agreed, agreedHash, prior.DocRevisionID, prior.SyncedAt);
  writeAhead.RecentBases = recent;
  writeAhead.EarlierRevisions = prior.EarlierRevisions;
  auto before = [&](const std::string& now) { return revisionsBefore(prior, readRevision, now); };

  const std::string* base = agreed;
  bool fromStaleSave = false;
  if (*local != *agreed) {
    if (const std::string* older = staleBase(*agreed, *local, recent)) {
      base = older;
      fromStaleSave = true;
    }
  }
  const bool localChanged = *local != *base;
  const bool docChanged = *docMD != *base;

  if (!localChanged && !docChanged) {
    return adopt(readRevision, *base, kStatusSynced, "", sync, recent, before(readRevision));
  }

  if (localChanged && !docChanged) {
    // Nothing is written to the file on this path: the bytes read are let
    // go before the Doc write is recorded.
    release(*original);
    auto revision = pushToDoc(ctx, *read, *local, *local, writeAhead);
    if (!revision) return errorOutcome(revision.error().message());
    auto earlier = before(*revision);
    return adopt(std::move(*revision), *local, kStatusSynced, "", sync, recent, earlier).Wrote(true, false);
  }

  if (!localChanged && docChanged) {
    // Only the Doc's Markdown and revision are needed from here on: its
    // decoded form and the blocks read from it are let go before the file's
    // new form is built beside them.
    doc->Body.reset();
    doc->Lists.clear();
    read->Nodes.reset();
    read->BlockPlaces = {};
    std::string detail;
    if (removesMost(*local, *docMD)) {
      if (auto r = saveBackup(sync.LocalPath, *bytes); !r) return errorOutcome("backup: " + r.error().message());
      detail = lostMostDetail(sync.LocalPath);
    }
    auto note = writeLocal(sync, *bytes, *docMD);
    if (!note) return errorOutcome(note.error().message());
    if (!note->empty()) detail += (detail.empty() ? "" : "; ") + *note;
    return adopt(readRevision, *docMD, kStatusSynced, std::move(detail), sync, remember(recent, *base),
                 before(readRevision))
        .Wrote(false, true);
  }

  MergeResult m = merge(*base, *local, *docMD);
  std::string_view status = kStatusSynced;
  std::string detail;
  if (!m.conflicts.empty()) {
    if (Rehearse) Rehearse->conflicts = m.conflicts.size();
    if (auto r = saveBackup(sync.LocalPath, *bytes); !r) return errorOutcome("backup: " + r.error().message());
    status = kStatusClashResolved;
    detail = "Doc won conflicting block(s); local file backed up to " + BaseOf(backupPath(sync.LocalPath));
  } else if (removesMost(*local, m.merged)) {
    if (auto r = saveBackup(sync.LocalPath, *bytes); !r) return errorOutcome("backup: " + r.error().message());
    detail = lostMostDetail(sync.LocalPath);
  }
  std::string revision = readRevision;
  if (m.merged != *docMD) {
    auto pushed = pushToDoc(ctx, *read, m.merged, *local, writeAhead);
    if (!pushed) return errorOutcome(pushed.error().message());
    revision = std::move(*pushed);
  }
  std::vector<std::string> remembered;
  std::span<const std::string> nextRecent = recent;
  if (m.merged != *local) {
    auto note = writeLocal(sync, *bytes, m.merged);
    if (!note) return errorOutcome(note.error().message());
    if (!note->empty()) detail += (detail.empty() ? "" : "; ") + *note;
    // Text a stale save lacked was put back; should the user remove it once
    // more, that removal is meant, so this write is not remembered.
    if (!fromStaleSave) remembered = remember(recent, *local);
    nextRecent = remembered;
  }
  auto earlier = before(revision);
  return adopt(std::move(revision), m.merged, status, std::move(detail), sync, nextRecent, earlier)
      .Wrote(m.merged != *docMD, m.merged != *local);
}

std::string Engine::syncedNow() const { return formatUTC(now()); }

state::SnapshotView Engine::snapshotOf(const api::Sync& sync, std::string_view base, std::string_view baseHash,
                                       std::string_view revision, std::string_view syncedAt) {
  return {
      .SyncID = sync.ID,
      .LocalPath = sync.LocalPath,
      .DocID = sync.GoogleDocID,
      .BaseMD = base,
      .DocRevisionID = revision,
      .LocalHash = baseHash,
      .SyncedAt = syncedAt,
  };
}

Outcome Engine::adopt(std::string revision, const std::string& md, std::string_view status, std::string detail,
                      const api::Sync& sync, std::span<const std::string> recent,
                      std::span<const std::string> earlier) const {
  const std::string mdHash = hash(md);
  const std::string syncedAt = syncedNow();
  state::SnapshotView snapshot = snapshotOf(sync, md, mdHash, revision, syncedAt);
  snapshot.RecentBases = recent;
  snapshot.EarlierRevisions = earlier;
  if (Rehearse) return {std::string(status), std::move(detail)};
  if (auto r = state::SaveView(snapshot); !r) return errorOutcome("state save: " + r.error().message());
  return {std::string(status), std::move(detail)};
}

Result<std::string> Engine::writeLocal(const api::Sync& sync, std::string_view expected,
                                       std::string_view canonical) const {
  const std::string& path = sync.LocalPath;
  // The user's own layout of every unchanged block stays; only what changed
  // is written in canonical form.
  auto data = keepForm(expected, canonical);
  if (!data) return std::unexpected(data.error());
  std::string note;
  if (const size_t dropped = droppedLinkTitles(expected, *data); dropped > 0) {
    if (auto r = saveBackup(path, expected); !r) return Fail("backup: " + r.error().message());
    note = fmt::format("the Doc changed {} titled link(s); the title(s) are kept in {}", dropped,
                       BaseOf(backupPath(path)));
  }
  if (Rehearse) {
    Rehearse->file.emplace(std::string(expected), std::move(*data));
    return note;
  }
  if (Writes) Writes->Expect(path, *data);
  auto r = replaceIfUnchanged(sync, expected, *data);
  if (Writes) Writes->Done(path, r.has_value());
  if (!r) return std::unexpected(r.error());
  return note;
}

Result<void> Engine::saveBackup(const std::string& path, std::string_view data) const {
  if (Rehearse) {
    Rehearse->backup = backupPath(path);
    return Ok();
  }
  return backup(path, data);
}

void RemoveLeftovers(const std::vector<api::Sync>& syncs) {
  for (const auto& sync : syncs) {
    RemoveStaleTemps(sync.LocalPath);
    RemoveStaleTemps(backupPath(sync.LocalPath));
    if (auto path = state::Path(sync.ID)) RemoveStaleTemps(*path);
  }
}

}  // namespace skrib::syncengine
