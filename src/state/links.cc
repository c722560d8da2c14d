#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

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

constexpr std::string_view kKeys[] = {"sync_id", "local_path", "doc_id", "doc_title", "real_path"};
constexpr std::string_view kExt = ".json";

// The sync IDs of the "<ID>.json" files in `dir`; an atomic write's
// temporary files (dot files) are not among them. std::nullopt when the
// folder does not exist.
Result<std::optional<std::vector<std::string>>> idsIn(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT) return std::nullopt;
    return Fail(ErrnoError("open", dir, errno));
  }
  std::vector<std::string> ids;
  errno = 0;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.starts_with(".") || !name.ends_with(kExt)) continue;
    std::string_view id = name.substr(0, name.size() - kExt.size());
    if (detail::IsOneFileName(id)) ids.emplace_back(id);
  }
  int err = errno;
  closedir(d);
  if (err != 0) return Fail(ErrnoError("read", dir, err));
  std::sort(ids.begin(), ids.end());
  return ids;
}

Result<Link> readLink(const std::string& dir, const std::string& id) {
  std::string path = dir + "/" + id + std::string(kExt);
  auto data = ReadFile(path);
  if (!data) return Fail(data.error());
  auto v = config::ReadStringFields(*data, kKeys, path);
  if (!v) return Fail(v.error());
  Link link{std::move((*v)[0]), std::move((*v)[1]), std::move((*v)[2]), std::move((*v)[3]), std::move((*v)[4])};
  if (link.SyncID != id) return Fail(path + ": holds sync ID " + Quote(link.SyncID));
  return link;
}

Result<void> writeLink(const std::string& dir, const Link& link) {
  std::vector<JsonField> fields = {
      {kKeys[0], link.SyncID},
      {kKeys[1], link.LocalPath},
      {kKeys[2], link.DocID},
  };
  // Left out when unknown, so a link without a title is the file of earlier
  // versions.
  if (!link.DocTitle.empty()) fields.push_back({kKeys[3], link.DocTitle});
  if (!link.RealPath.empty()) fields.push_back({kKeys[4], link.RealPath});
  std::string json = JsonIndentedObject(fields);
  return WriteFileAtomic(dir + "/" + link.SyncID + std::string(kExt), json, {.mode = 0600});
}

// The links that the snapshots of earlier versions stand for: each names its
// own sync ID, a path that may be linked and a Doc. A snapshot that cannot
// be read vouches for nothing.
Result<std::vector<Link>> linksFromSnapshots() {
  auto dir = StateDir();
  if (!dir) return Fail(dir.error());
  auto ids = idsIn(*dir);
  if (!ids) return Fail(ids.error());
  std::vector<Link> links;
  if (!*ids) return links;
  for (const std::string& id : **ids) {
    auto snap = Load(id);
    if (!snap || !*snap) continue;
    const Snapshot& s = **snap;
    if (s.SyncID != id || s.DocID.empty() || !CheckLinkPath(s.LocalPath)) continue;
    links.push_back({s.SyncID, s.LocalPath, s.DocID});
  }
  return links;
}

// Makes the links folder if it is missing, holding the links the snapshots
// stand for. Built aside and renamed into place, so the folder never exists
// without them, and a second command doing the same at once loses nothing.
Result<std::string> ensureLinksDir() {
  auto dir = LinksDir();
  if (!dir) return Fail(dir.error());
  if (auto ids = idsIn(*dir); !ids) {
    return Fail(ids.error());
  } else if (*ids) {
    return *dir;
  }
  if (auto made = MakeDirs(DirOf(*dir), 0700); !made) return Fail(made.error());
  auto legacy = linksFromSnapshots();
  if (!legacy) return Fail(legacy.error());
  std::string aside = DirOf(*dir) + "/.links-XXXXXX";
  if (mkdtemp(aside.data()) == nullptr) return Fail(ErrnoError("mkdir", aside, errno));
  auto removeAside = [&aside] {
    std::error_code ec;
    std::filesystem::remove_all(aside, ec);
  };
  for (const Link& link : *legacy) {
    if (auto w = writeLink(aside, link); !w) {
      removeAside();
      return Fail(w.error());
    }
  }
  if (rename(aside.c_str(), dir->c_str()) != 0) {
    int err = errno;
    removeAside();
    // Another command made it first, with the same links.
    if (err != EEXIST && err != ENOTEMPTY) return Fail(ErrnoError("rename", *dir, err));
  }
  return *dir;
}

}  // namespace

Result<std::string> LinksDir() {
  auto base = config::baseDir();
  if (!base) return Fail(base.error());
  return config::CleanPath(*base + "/skrib/links");
}

Result<std::vector<Link>> LoadLinks() {
  auto dir = LinksDir();
  if (!dir) return Fail(dir.error());
  auto ids = idsIn(*dir);
  if (!ids) return Fail(ids.error());
  if (!*ids) return linksFromSnapshots();
  std::vector<Link> links;
  for (const std::string& id : **ids) {
    auto link = readLink(*dir, id);
    if (!link) return Fail(link.error());
    links.push_back(std::move(*link));
  }
  return links;
}

Result<void> SaveLink(const Link& link) {
  if (auto ok = detail::CheckSyncID(link.SyncID); !ok) return ok;
  if (auto ok = CheckLinkPath(link.LocalPath); !ok) return ok;
  auto dir = ensureLinksDir();
  if (!dir) return Fail(dir.error());
  auto existing = LoadLinks();
  if (!existing) return Fail(existing.error());
  if (auto w = writeLink(*dir, link); !w) return w;
  for (const Link& other : *existing) {
    if (other.LocalPath != link.LocalPath || other.SyncID == link.SyncID) continue;
    if (auto r = RemoveLink(other.SyncID); !r) return Fail(r.error());
  }
  return Ok();
}

Result<bool> RemoveLink(std::string_view syncID) {
  if (auto ok = detail::CheckSyncID(syncID); !ok) return Fail(ok.error());
  auto dir = ensureLinksDir();
  if (!dir) return Fail(dir.error());
  std::string path = *dir + "/" + std::string(syncID) + std::string(kExt);
  if (unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(ErrnoError("remove", path, errno));
}

Result<std::string> RemovedDir() {
  auto base = config::baseDir();
  if (!base) return Fail(base.error());
  return config::CleanPath(*base + "/skrib/removed");
}

Result<void> RememberRemoved(const Link& link) {
  if (auto ok = detail::CheckSyncID(link.SyncID); !ok) return ok;
  auto dir = RemovedDir();
  if (!dir) return Fail(dir.error());
  if (auto made = MakeDirs(*dir, 0700); !made) return made;
  return writeLink(*dir, link);
}

Result<std::vector<Link>> LoadRemoved() {
  auto dir = RemovedDir();
  if (!dir) return Fail(dir.error());
  auto ids = idsIn(*dir);
  if (!ids) return Fail(ids.error());
  std::vector<Link> removed;
  if (!*ids) return removed;
  for (const std::string& id : **ids) {
    // A record that cannot be read only makes its pair's warning come back.
    if (auto link = readLink(*dir, id)) removed.push_back(std::move(*link));
  }
  return removed;
}

}  // namespace skrib::state
