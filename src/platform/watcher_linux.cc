// The inotify watcher: one inotify instance, one watch per folder, and a
// reading thread that translates raw events (see watcher_inotify.h) into the
// queue the consumer takes them from.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/unique_fd.h"
#include "platform/watcher_inotify.h"
#include "platform/watcher_threaded.h"

namespace skrib::platform {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

class InotifyWatcher : public detail::ThreadedWatcher {
 public:
  InotifyWatcher(UniqueFd inotify, Parts parts) : ThreadedWatcher(std::move(parts)), inotify_(std::move(inotify)) {
    StartReading();
  }
  ~InotifyWatcher() override { Close(); }

  Result<void> Add(const std::string& folder) override {
    std::string dir = WithoutTrailingSlashes(folder);
    std::lock_guard lock(mu_);
    if (auto usable = CheckOpen(); !usable) return usable;
    int wd = inotify_add_watch(inotify_.get(), dir.c_str(), kInotifyMask);
    if (wd < 0) return Fail(std::strerror(errno));
    folders_[wd] = dir;
    return Ok();
  }

 private:
  void ReadLoop() override {
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return EndWithError(std::string("poll: ") + std::strerror(errno));
      }
      if (fds[1].revents) return;
      if (fds[0].revents && !Drain()) return;
    }
  }

  void ReleaseKernelWatches() override { inotify_.Reset(); }

  // Reads every event available now. False when the watcher had to end.
  bool Drain() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t n = read(inotify_.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        EndWithError(std::string("read inotify: ") + std::strerror(errno));
        return false;
      }
      std::lock_guard lock(mu_);
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        Deliver(*ev);
      }
    }
  }

  // With mu_ held.
  void Deliver(const inotify_event& ev) {
    std::string folder;
    if (!(ev.mask & IN_Q_OVERFLOW)) {
      auto it = folders_.find(ev.wd);
      if (it == folders_.end()) return;  // a watch removed a moment ago
      folder = it->second;
      if (ev.mask & IN_IGNORED) folders_.erase(it);
    }
    // The kernel pads the name with NULs up to `len`.
    std::string_view name = ev.len ? std::string_view(ev.name, strnlen(ev.name, ev.len)) : std::string_view();
    auto item = translator_.Translate(ev.mask, folder, name);
    if (!item) return;
    if (item->kind == WatchItem::Kind::kError) {
      queue_->PushError(*item->error);
    } else {
      queue_->PushEvent(std::move(item->event));
    }
  }

  UniqueFd inotify_;
  std::unordered_map<int, std::string> folders_;  // by watch descriptor
  InotifyTranslator translator_;
};

}  // namespace

Result<std::unique_ptr<Watcher>> NewWatcher() {
  auto parts = detail::ThreadedWatcher::MakeParts();
  if (!parts) return Fail(parts.error());
  UniqueFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify.valid()) return Fail(std::string("inotify_init1: ") + std::strerror(errno));
  return std::unique_ptr<Watcher>(new InotifyWatcher(std::move(inotify), std::move(*parts)));
}

}  // namespace skrib::platform
