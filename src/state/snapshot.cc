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
};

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
  return Snapshot{
      .SyncID = std::move((*v)[0]),
      .LocalPath = std::move((*v)[1]),
      .DocID = std::move((*v)[2]),
      .BaseMD = std::move((*v)[3]),
      .DocRevisionID = std::move((*v)[4]),
      .LocalHash = std::move((*v)[5]),
      .SyncedAt = std::move((*v)[6]),
  };
}

Result<void> Save(const Snapshot& s) {
  auto path = Path(s.SyncID);
  if (!path) return Fail(path.error());
  auto dir = StateDir();
  if (!dir) return Fail(dir.error());
  if (auto made = MakeDirs(*dir, 0700); !made) return made;
  std::string json = JsonIndentedObject({
      {kKeys[0], s.SyncID},
      {kKeys[1], s.LocalPath},
      {kKeys[2], s.DocID},
      {kKeys[3], s.BaseMD},
      {kKeys[4], s.DocRevisionID},
      {kKeys[5], s.LocalHash},
      {kKeys[6], s.SyncedAt},
  });
  return WriteFileAtomic(*path, json, {.mode = 0600});
}

}  // namespace skrib::state
