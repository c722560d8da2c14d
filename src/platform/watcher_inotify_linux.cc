/*
 * Turns one raw inotify event at a time into at most one watcher item. The only state kept between
 * calls is the set of files created but not yet closed, which a close, move, delete or the end of
 * the watch empties again.
 */
#include "platform/watcher_inotify.h"

namespace skrib::platform {

namespace {

// Past this many files being written at once (a burst of new files in a
// watched folder), creates are reported at once rather than remembered.
constexpr size_t kMaxBeingWritten = 4096;

WatchItem EventItem(std::string path, unsigned ops) {
  return WatchItem{WatchItem::Kind::kEvent, WatchEvent{std::move(path), ops}, std::nullopt};
}

}  // namespace

std::string JoinPath(const std::string& folder, std::string_view name) {
  if (name.empty()) return folder;
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

std::optional<WatchItem> InotifyTranslator::Translate(uint32_t mask, const std::string& folder,
                                                      std::string_view name) {
  if (mask & IN_Q_OVERFLOW) return WatchItem{WatchItem::Kind::kError, {}, ErrEventsLost};
  // No close can arrive once the watch is gone, so its entries would otherwise stay and count
  // towards the limit.
  if (mask & IN_IGNORED) {
    Forget(folder);
    return std::nullopt;
  }
  std::string path = JoinPath(folder, name);
  unsigned ops = 0;
  if (mask & IN_CREATE) {
    // A folder gets no IN_CLOSE_WRITE, so a held-back create would never be reported.
    if ((mask & IN_ISDIR) || being_written_.size() >= kMaxBeingWritten) {
      ops |= kOpCreate;
    } else {
      being_written_.insert(path);
    }
  }
  if (mask & IN_CLOSE_WRITE) {
    ops |= kOpWrite;
    // A remembered path gives CREATE|WRITE; a save of an existing file gives WRITE alone.
    if (being_written_.erase(path)) ops |= kOpCreate;
  }
  if (mask & IN_MOVED_TO) {
    ops |= kOpCreate;
    being_written_.erase(path);
  }
  if (mask & IN_MOVED_FROM) {
    ops |= kOpRename;
    being_written_.erase(path);
  }
  if (mask & IN_DELETE) {
    ops |= kOpRemove;
    being_written_.erase(path);
  }
  if (mask & IN_ATTRIB) ops |= kOpChmod;
  if (mask & (IN_DELETE_SELF | IN_UNMOUNT)) ops |= kOpRemove;
  if (mask & IN_MOVE_SELF) ops |= kOpRename;
  if (ops == 0) return std::nullopt;
  return EventItem(std::move(path), ops);
}

void InotifyTranslator::Forget(const std::string& folder) {
  // The dummy name yields a prefix ending in one slash: "/a" gives "/a/", and "/" stays "/".
  std::string prefix = JoinPath(folder, "x");
  prefix.pop_back();
  std::erase_if(being_written_, [&](const std::string& p) {
    // Only direct entries go: for "/a/", "/a/f" is dropped but "/a/b/f" stays.
    return p.starts_with(prefix) && p.find('/', prefix.size()) == std::string::npos;
  });
}

}  // namespace skrib::platform
