#include "skrib/folder_watches.h"

#include "base/atomic_file.h"

namespace skrib::cli {

Result<void> folderWatches::Add(const std::string& folder) {
  auto r = watcher_.Add(folder);
  if (r) watched_.insert(folder);
  return r;
}

std::vector<std::string> folderWatches::Handle(const platform::WatchEvent& event) {
  if (event.Has(platform::kOpRemove) || event.Has(platform::kOpRename)) {
    if (watched_.erase(event.path)) {
      lost_.insert(event.path);
      watchNearestParent(event.path);
    } else if (parents_.erase(event.path)) {
      watchNearestParent(event.path);
    }
    return {};
  }
  if (!event.Has(platform::kOpCreate)) return {};
  for (const std::string& folder : lost_) {
    if (folder == event.path || folder.starts_with(event.path + "/")) return Retry();
  }
  return {};
}

std::vector<std::string> folderWatches::Retry() {
  std::vector<std::string> back;
  for (auto it = lost_.begin(); it != lost_.end();) {
    if (watcher_.Add(*it)) {
      watched_.insert(*it);
      back.push_back(*it);
      it = lost_.erase(it);
    } else {
      // A parent on the way may have come back meanwhile: watch the nearest
      // one, so the folder's own return is seen.
      watchNearestParent(*it);
      ++it;
    }
  }
  return back;
}

void folderWatches::watchNearestParent(const std::string& folder) {
  for (std::string dir = DirOf(folder);; dir = DirOf(dir)) {
    if (parents_.contains(dir) || watched_.contains(dir)) return;
    if (watcher_.Add(dir)) {
      parents_.insert(dir);
      return;
    }
    if (dir == "/" || dir == ".") return;
  }
}

}  // namespace skrib::cli
