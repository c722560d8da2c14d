#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "base/atomic_file.h"
#include "base/json_out.h"
#include "base/text.h"
#include "config/clean_path.h"
#include "config/config.h"
#include "config/json_fields.h"
#include "state/file_name.h"
#include "state/state.h"

namespace skrib::state {

namespace {

constexpr std::string_view kKeys[] = {
    "sync_id", "local_path", "doc_id", "base_md", "doc_revision_id", "local_hash", "synced_at",
    "pending_md", "pending_doc_md", "pending_local_md", "pending_revision_id", "pending_hash",
    "recent_base_1", "recent_base_2", "recent_base_3", "earlier_revision_ids",
};
constexpr size_t kFirstPendingKey = 7;
constexpr size_t kFirstRecentKey = 12;
constexpr size_t kEarlierRevisionsKey = kFirstRecentKey + kMaxRecentBases;
static_assert(std::size(kKeys) == kEarlierRevisionsKey + 1);

}  // namespace

Result<std::string> StateDir() {
  auto base = config::baseDir();
  if (!base) return Fail(base.error());
  return config::CleanPath(*base + "/skrib/state");
}

Result<std::string> Path(std::string_view syncID) {
  if (auto ok = detail::CheckSyncID(syncID); !ok) return Fail(ok.error());
  auto dir = StateDir();
  if (!dir) return Fail(dir.error());
  return *dir + "/" + std::string(syncID) + ".json";
}

Result<std::optional<Snapshot>> Load(std::string_view syncID) {
  auto path = Path(syncID);
  if (!path) return Fail(path.error());
  auto data = ReadFile(*path);
  if (!data) {
    if (IsNotExist(data.error())) return std::nullopt;
    return Fail(data.error());
  }
  auto v = config::ReadStringFields(*data, kKeys, *path);
  if (!v) return Fail(v.error());
  auto& f = *v;
  Snapshot s{
      .SyncID = std::move(f[0]),
      .LocalPath = std::move(f[1]),
      .DocID = std::move(f[2]),
      .BaseMD = std::move(f[3]),
      .DocRevisionID = std::move(f[4]),
      .LocalHash = std::move(f[5]),
      .SyncedAt = std::move(f[6]),
      .PendingMD = std::move(f[7]),
      .PendingDocMD = std::move(f[8]),
      .PendingLocalMD = std::move(f[9]),
      .PendingRevisionID = std::move(f[10]),
      .PendingHash = std::move(f[11]),
  };
  for (size_t k = kFirstRecentKey; k < kEarlierRevisionsKey; ++k) {
    if (!f[k].empty()) s.RecentBases.push_back(std::move(f[k]));
  }
  for (std::string_view rest = f[kEarlierRevisionsKey]; !rest.empty();) {
    const size_t nl = rest.find('\n');
    if (nl != 0) s.EarlierRevisions.emplace_back(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  return s;
}

Result<bool> RemoveSnapshot(std::string_view syncID) {
  auto path = Path(syncID);
  if (!path) return Fail(path.error());
  if (unlink(path->c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(ErrnoError("remove", *path, errno));
}

Result<void> Save(const Snapshot& s) {
  return SaveView({
      .SyncID = s.SyncID,
      .LocalPath = s.LocalPath,
      .DocID = s.DocID,
      .BaseMD = s.BaseMD,
      .DocRevisionID = s.DocRevisionID,
      .LocalHash = s.LocalHash,
      .SyncedAt = s.SyncedAt,
      .PendingMD = s.PendingMD,
      .PendingDocMD = s.PendingDocMD,
      .PendingLocalMD = s.PendingLocalMD,
      .PendingRevisionID = s.PendingRevisionID,
      .PendingHash = s.PendingHash,
      .RecentBases = s.RecentBases,
      .EarlierRevisions = s.EarlierRevisions,
  });
}

Result<void> SaveView(const SnapshotView& s) {
  auto path = Path(s.SyncID);
  if (!path) return Fail(path.error());
  auto dir = StateDir();
  if (!dir) return Fail(dir.error());
  if (auto made = MakeDirs(*dir, 0700); !made) return made;
  std::vector<JsonField> fields = {
      {kKeys[0], s.SyncID},
      {kKeys[1], s.LocalPath},
      {kKeys[2], s.DocID},
      {kKeys[3], s.BaseMD},
      {kKeys[4], s.DocRevisionID},
      {kKeys[5], s.LocalHash},
      {kKeys[6], s.SyncedAt},
  };
  if (!s.PendingHash.empty()) {
    const std::string_view pending[] = {s.PendingMD, s.PendingDocMD, s.PendingLocalMD, s.PendingRevisionID,
                                        s.PendingHash};
    for (size_t i = 0; i < std::size(pending); ++i) fields.emplace_back(kKeys[kFirstPendingKey + i], pending[i]);
  }
  size_t k = kFirstRecentKey;
  for (const auto& recent : s.RecentBases) {
    if (k == kEarlierRevisionsKey) break;
    if (!recent.empty()) fields.emplace_back(kKeys[k++], recent);
  }
  std::string earlier;
  for (size_t i = 0; i < s.EarlierRevisions.size() && i < kMaxEarlierRevisions; ++i) {
    if (s.EarlierRevisions[i].empty() || s.EarlierRevisions[i].find('\n') != std::string::npos) continue;
    if (!earlier.empty()) earlier += '\n';
    earlier += s.EarlierRevisions[i];
  }
  if (!earlier.empty()) fields.emplace_back(kKeys[kEarlierRevisionsKey], earlier);
  return WriteFileAtomicFrom(
      *path, [&](const WriteSink& sink) { return WriteJsonIndentedObject(fields, sink); }, {.mode = 0600});
}

}  // namespace skrib::state
