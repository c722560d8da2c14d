// Linux only: how raw inotify events become watcher events.
//
//   IN_CREATE (a folder)        CREATE at once
//   IN_CREATE (anything else)   held back until the creator closes the file:
//                               IN_CLOSE_WRITE then reports CREATE|WRITE. A
//                               file is empty when it is created, and whoever
//                               reacts to the create would read it half written
//                               (Vim's default save unlinks the file and writes
//                               a new one in its place).
//   IN_CLOSE_WRITE              WRITE (in-place saves: the writer is done)
//   IN_MOVED_TO                 CREATE (saves that rename a temporary file over
//                               the name: Emacs, Vim with some settings, our own
//                               atomic writes)
//   IN_MOVED_FROM               RENAME (the name was moved away)
//   IN_DELETE                   REMOVE
//   IN_ATTRIB                   CHMOD
//   IN_DELETE_SELF, IN_UNMOUNT  REMOVE of the watched folder itself
//   IN_MOVE_SELF                RENAME of the watched folder itself
//   IN_Q_OVERFLOW               the error ErrEventsLost
//   IN_IGNORED                  nothing (the watch is gone)
//
// IN_MODIFY is not subscribed: it fires for every write(2) and for the
// truncation that starts an in-place save, when the file holds nothing yet.
#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/watcher.h"

namespace skrib::platform {

inline constexpr uint32_t kInotifyMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                         IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class InotifyTranslator {
 public:
  // What one raw event of the watch on `folder` reports, if anything. `name`
  // is the entry's name, empty for events about the folder itself.
  std::optional<WatchItem> Translate(uint32_t mask, const std::string& folder, std::string_view name);

 private:
  void Forget(const std::string& folder);

  // Files created and not yet closed by their writer, by path.
  std::unordered_set<std::string> being_written_;
};

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string JoinPath(const std::string& folder, std::string_view name);

}  // namespace skrib::platform
