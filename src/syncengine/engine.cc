#include <time.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "mdconv/mdconv.h"
#include "state/state.h"
#include "syncengine/local_files.h"
#include "syncengine/merge.h"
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

Outcome errorOutcome(std::string detail) { return {std::string(kStatusError), std::move(detail)}; }

std::string joinIDs(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ", ";
    out += id;
  }
  return out;
}

}  // namespace

std::chrono::system_clock::time_point Engine::now() const {
  return Now ? Now() : std::chrono::system_clock::now();
}

Outcome Engine::Reconcile(const Context& ctx, const api::Sync& sync) const {
  Outcome outcome = reconcile(ctx, sync);
  if (Reporter == nullptr) return outcome;
  std::string lastSynced;
  if (outcome.status == kStatusSynced || outcome.status == kStatusClashResolved) lastSynced = formatUTC(now());
  // The outcome stands whatever the backend says; the daemon learns of a
  // revoked device through its reporter.
  (void)Reporter->UpdateSyncStatus(ctx, sync.ID, outcome.status, outcome.detail, lastSynced);
  return outcome;
}

Outcome Engine::reconcile(const Context& ctx, const api::Sync& sync) const {
  auto original = ReadFile(sync.LocalPath);
  if (!original) return errorOutcome("file missing: " + original.error().message());

  auto local = mdconv::Canonicalize(*original);
  if (!local) return {std::string(kStatusUnsupported), local.error().Error()};

  auto doc = Docs->GetDocument(ctx, sync.GoogleDocID);
  if (!doc) return errorOutcome("doc fetch: " + doc.error().message());

  auto docMD = mdconv::DocToMarkdown(*doc);
  if (!docMD) return {std::string(kStatusUnsupported), docMD.error().Error()};

  auto snapshot = state::Load(sync.ID);
  if (!snapshot) return errorOutcome("state load: " + snapshot.error().message());
  if (!snapshot->has_value()) return firstLink(ctx, *doc, *original, *local, *docMD, sync);

  const std::string& base = (*snapshot)->BaseMD;
  const bool localChanged = *local != base;
  const bool docChanged = *docMD != base;

  if (!localChanged && !docChanged) return adopt(&*doc, base, kStatusSynced, "", sync);

  if (localChanged && !docChanged) {
    if (auto r = pushToDoc(ctx, *doc, *local, sync); !r) return errorOutcome(r.error().message());
    auto after = Docs->GetDocument(ctx, sync.GoogleDocID);
    return adopt(after ? &*after : nullptr, *local, kStatusSynced, "", sync);
  }

  if (!localChanged && docChanged) {
    if (auto r = replaceIfUnchanged(sync.LocalPath, *original, *docMD); !r) return errorOutcome(r.error().message());
    return adopt(&*doc, *docMD, kStatusSynced, "", sync);
  }

  MergeResult m = merge(base, *local, *docMD);
  std::string_view status = kStatusSynced;
  std::string detail;
  if (!m.conflicts.empty()) {
    if (auto r = backup(sync.LocalPath, *original); !r) return errorOutcome("backup: " + r.error().message());
    status = kStatusClashResolved;
    detail = "Doc won conflicting block(s): " + joinIDs(m.conflicts);
  }
  if (m.merged != *docMD) {
    if (auto r = pushToDoc(ctx, *doc, m.merged, sync); !r) return errorOutcome(r.error().message());
  }
  if (m.merged != *local) {
    if (auto r = replaceIfUnchanged(sync.LocalPath, *original, m.merged); !r) {
      return errorOutcome(r.error().message());
    }
  }
  auto after = Docs->GetDocument(ctx, sync.GoogleDocID);
  return adopt(after ? &*after : &*doc, m.merged, status, std::move(detail), sync);
}

Outcome Engine::adopt(const google::Document* doc, const std::string& md, std::string_view status,
                      std::string detail, const api::Sync& sync) const {
  state::Snapshot snapshot;
  snapshot.SyncID = sync.ID;
  snapshot.LocalPath = sync.LocalPath;
  snapshot.DocID = sync.GoogleDocID;
  snapshot.BaseMD = md;
  snapshot.DocRevisionID = doc ? doc->RevisionID : "";
  snapshot.LocalHash = hash(md);
  snapshot.SyncedAt = formatUTC(now());
  if (auto r = state::Save(snapshot); !r) return errorOutcome("state save: " + r.error().message());
  return {std::string(status), std::move(detail)};
}

}  // namespace skrib::syncengine
