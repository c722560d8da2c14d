#include "skrib/follow_rename.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "base/atomic_file.h"
#include "skrib/link_checks.h"
#include "skrib/move_pair.h"

namespace skrib::cli {

namespace {

// ".md" of "notes.md"; empty for a name without one (or a dot file's own).
std::string extensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

std::optional<fileID> regularFileID(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
#ifdef __APPLE__
  const timespec& modified = st.st_mtimespec;
#else
  const timespec& modified = st.st_mtim;
#endif
  return fileID{st.st_dev, st.st_ino, st.st_size, int64_t{modified.tv_sec} * 1'000'000'000 + modified.tv_nsec};
}

std::optional<std::string> renamedWithinFolder(const std::string& oldPath, const fileID& id) {
  struct stat st;
  if (::lstat(oldPath.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  const std::string folder = DirOf(oldPath);
  const std::string extension = extensionOf(BaseOf(oldPath));
  if (extension.empty()) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (extensionOf(name) != extension) continue;
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    if (regularFileID(path) == id) return path;
  }
  return std::nullopt;
}

Result<state::Link> followRename(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                                 const std::string& syncID, const std::string& to) {
  // A remove waits for the move, as for a pass.
  auto lock = state::PairLock::Take(syncID, std::chrono::seconds(30));
  if (!lock) return Fail(lock.error());
  auto links = state::LoadLinks();
  if (!links) return Fail(links.error());
  auto from = std::ranges::find_if(*links, [&](const state::Link& l) { return l.SyncID == syncID; });
  if (from == links->end()) return Fail("it is no longer linked on this computer");
  if (findExisting(*links, to, "").sameFile) return Fail(BaseOf(to) + " is linked already");
  if (auto ok = state::CheckLinkPath(to); !ok) return Fail(ok.error());
  auto agreed = state::Load(syncID);
  if (!agreed) return Fail(agreed.error());
  auto moved = registerMove(ctx, apiBase, deviceToken, *from, *agreed, to);
  if (!moved) return Fail(moved.error());
  if (auto committed = commitMove(*from, *moved); !committed) return Fail(committed.error());
  // The move is made whether or not the dashboard hears of it: what it
  // shows of the old pair syncs nothing.
  (void)reportMoved(ctx, apiBase, deviceToken, *from, *moved);
  return *moved;
}

}  // namespace skrib::cli
