// The daemon's watches on the folders of its linked files, kept alive when a
// folder is removed and made again (a checkout, a sync tool, `rm -r` and a
// restore): a lost folder's nearest existing parent is watched so that its
// return is seen, and the folder is watched again as soon as it is back.
// Where the platform reports no new folders (kqueue reports new files only),
// Retry, called now and then while something is lost, finds it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/watcher.h"

namespace skrib::cli {

class folderWatches {
 public:
  explicit folderWatches(platform::Watcher& watcher) : watcher_(watcher) {}

  // Watches `folder`. A folder that cannot be watched is not tried again.
  Result<void> Add(const std::string& folder);

  // Looks at an event for what it says about the watches: a watched folder
  // removed or moved away is lost, an entry created on the way to a lost
  // folder may bring it back. Gives the folders watched again.
  std::vector<std::string> Handle(const platform::WatchEvent& event);
  // Tries every lost folder again; gives those watched again.
  std::vector<std::string> Retry();
  bool AnyLost() const { return !lost_.empty(); }

 private:
  void watchNearestParent(const std::string& folder);

  platform::Watcher& watcher_;
  std::set<std::string> watched_;
  std::set<std::string> lost_;
  std::set<std::string> parents_;  // watched only to see a lost folder return
};

}  // namespace skrib::cli
