// The kqueue watcher. kqueue watches vnodes, not names: a folder's vnode says
// only that its entry list changed, so the watcher also watches every regular
// file of a watched folder (to see writes to it) and rescans the folder on
// each change to find what was added or replaced.
//
//   folder NOTE_WRITE/EXTEND/LINK   rescan: CREATE for each new regular file,
//                                   or for a name now holding another file (a
//                                   save that renamed a temporary file over it);
//                                   other kinds of entry are not reported
//   folder NOTE_DELETE, NOTE_REVOKE REMOVE of the folder; its watches end
//   folder NOTE_RENAME              RENAME of the folder; its watches end
//   folder NOTE_ATTRIB              CHMOD of the folder
//   file NOTE_WRITE/NOTE_EXTEND     WRITE
//   file NOTE_ATTRIB                CHMOD
//   file NOTE_DELETE, NOTE_REVOKE   REMOVE, then a rescan of its folder
//   file NOTE_RENAME                RENAME, then a rescan of its folder
//
// Unlike inotify, kqueue cannot tell when a writer has finished: each write(2)
// raises NOTE_WRITE and a new file is seen as soon as its name exists.
#include <dirent.h>
#include <fcntl.h>
#include <sys/event.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syslimits.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/watcher_threaded.h"

namespace skrib::platform {

namespace {

constexpr uint32_t kFolderNotes = NOTE_WRITE | NOTE_EXTEND | NOTE_LINK | NOTE_DELETE | NOTE_RENAME | NOTE_ATTRIB |
                                  NOTE_REVOKE;
constexpr uint32_t kFileNotes = NOTE_WRITE | NOTE_EXTEND | NOTE_DELETE | NOTE_RENAME | NOTE_ATTRIB | NOTE_REVOKE;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Every file of a watched folder holds a descriptor, and macOS starts
// processes with a soft limit of 256; lift it to the hard limit.
void RaiseOpenFileLimit() {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  rlim_t want = std::min<rlim_t>(lim.rlim_max, OPEN_MAX);
  if (lim.rlim_cur >= want) return;
  lim.rlim_cur = want;
  setrlimit(RLIMIT_NOFILE, &lim);
}

class KqueueWatcher : public detail::ThreadedWatcher {
 public:
  KqueueWatcher(UniqueFd kq, Parts parts) : ThreadedWatcher(std::move(parts)), kq_(std::move(kq)) { StartReading(); }
  ~KqueueWatcher() override { Close(); }

  Result<void> Add(const std::string& folder) override {
    std::string dir = WithoutTrailingSlashes(folder);
    std::lock_guard lock(mu_);
    if (auto usable = CheckOpen(); !usable) return usable;
    for (const auto& [id, w] : watches_) {
      if (w.is_folder && w.path == dir) return Ok();
    }
    UniqueFd fd(open(dir.c_str(), O_EVTONLY | O_CLOEXEC));
    if (!fd.valid()) return Fail(std::strerror(errno));
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return Fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(std::strerror(ENOTDIR));
    auto id = Register(std::move(fd), dir, /*folder_id=*/0, st, kFolderNotes);
    if (!id) return Fail(id.error());
    Rescan(*id, /*report=*/false);
    return Ok();
  }

 private:
  struct Watch {
    UniqueFd fd;
    std::string path;
    bool is_folder = false;
    uint64_t folder_id = 0;  // for a file: the watch of its folder
    dev_t dev = 0;
    ino_t ino = 0;
  };

  // Watches are found by an id carried in the kevent's udata, never by the
  // descriptor: a descriptor closed while a batch of events is being handled
  // can be reused at once by the next watch.
  Result<uint64_t> Register(UniqueFd fd, const std::string& path, uint64_t folder_id, const struct stat& st,
                            uint32_t notes) {
    uint64_t id = next_id_++;
    struct kevent change;
    EV_SET(&change, fd.get(), EVFILT_VNODE, EV_ADD | EV_ENABLE | EV_CLEAR, notes, 0,
           reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    if (kevent(kq_.get(), &change, 1, nullptr, 0, nullptr) != 0) return Fail(std::strerror(errno));
    Watch w;
    w.fd = std::move(fd);
    w.path = path;
    w.is_folder = folder_id == 0;
    w.folder_id = folder_id;
    w.dev = st.st_dev;
    w.ino = st.st_ino;
    watches_.emplace(id, std::move(w));
    return id;
  }

  // Closing the descriptor also removes its kevent registration.
  void Drop(uint64_t id) { watches_.erase(id); }

  void DropFolder(uint64_t folder_id) {
    std::erase_if(watches_, [&](const auto& entry) {
      return entry.first == folder_id || entry.second.folder_id == folder_id;
    });
  }

  uint64_t FileWatchAt(uint64_t folder_id, const std::string& path) const {
    for (const auto& [id, w] : watches_) {
      if (!w.is_folder && w.folder_id == folder_id && w.path == path) return id;
    }
    return 0;
  }

  // Brings the file watches of a folder in line with its entries; with
  // `report`, every name that is new or now holds another file is a CREATE.
  void Rescan(uint64_t folder_id, bool report) {
    auto folder = watches_.find(folder_id);
    if (folder == watches_.end()) return;
    const std::string dir = folder->second.path;
    DIR* d = opendir(dir.c_str());
    if (!d) return;  // the folder's own REMOVE or RENAME follows
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(d);
    for (const std::string& name : names) {
      std::string path = JoinPath(dir, name);
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      uint64_t existing = FileWatchAt(folder_id, path);
      if (existing) {
        const Watch& w = watches_.at(existing);
        if (w.dev == st.st_dev && w.ino == st.st_ino) continue;
        Drop(existing);
      }
      // O_NONBLOCK: opening a FIFO that slipped in after the stat must not hang.
      UniqueFd fd(open(path.c_str(), O_EVTONLY | O_CLOEXEC | O_NONBLOCK));
      if (!fd.valid()) {
        // Gone again, or not ours to read: nothing to watch and nothing to say.
        if (errno != ENOENT && errno != EACCES) queue_->PushError(Error(path + ": " + std::strerror(errno)));
        continue;
      }
      if (fstat(fd.get(), &st) != 0) continue;
      auto id = Register(std::move(fd), path, folder_id, st, kFileNotes);
      if (!id) {
        queue_->PushError(Error(path + ": " + id.error().message()));
        continue;
      }
      if (report || existing) queue_->PushEvent(WatchEvent{path, kOpCreate});
    }
  }

  void Handle(const struct kevent& ev) {
    uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ev.udata));
    auto it = watches_.find(id);
    if (it == watches_.end()) return;  // dropped earlier in this batch
    const uint32_t notes = ev.fflags;
    const std::string path = it->second.path;
    if (it->second.is_folder) {
      if (notes & (NOTE_DELETE | NOTE_REVOKE | NOTE_RENAME)) {
        queue_->PushEvent(WatchEvent{path, (notes & NOTE_RENAME) ? kOpRename : kOpRemove});
        DropFolder(id);
        return;
      }
      if (notes & NOTE_ATTRIB) queue_->PushEvent(WatchEvent{path, kOpChmod});
      if (notes & (NOTE_WRITE | NOTE_EXTEND | NOTE_LINK)) Rescan(id, /*report=*/true);
      return;
    }
    unsigned ops = 0;
    if (notes & (NOTE_WRITE | NOTE_EXTEND)) ops |= kOpWrite;
    if (notes & NOTE_ATTRIB) ops |= kOpChmod;
    if (notes & (NOTE_DELETE | NOTE_REVOKE)) ops |= kOpRemove;
    if (notes & NOTE_RENAME) ops |= kOpRename;
    if (ops) queue_->PushEvent(WatchEvent{path, ops});
    if (ops & (kOpRemove | kOpRename)) {
      // The name may already hold a new file (inode numbers are reused), so
      // look again rather than wait for the folder's own event.
      uint64_t folder_id = it->second.folder_id;
      Drop(id);
      Rescan(folder_id, /*report=*/true);
    }
  }

  void ReleaseKernelWatches() override {
    {
      std::lock_guard lock(mu_);
      watches_.clear();
    }
    kq_.Reset();
  }

  void ReadLoop() override {
    struct kevent stop;
    EV_SET(&stop, stop_.fd(), EVFILT_READ, EV_ADD | EV_ENABLE, 0, 0, nullptr);
    if (kevent(kq_.get(), &stop, 1, nullptr, 0, nullptr) != 0) {
      return EndWithError(std::string("kevent: ") + std::strerror(errno));
    }
    struct kevent events[64];
    for (;;) {
      int n = kevent(kq_.get(), nullptr, 0, events, 64, nullptr);
      if (n < 0) {
        if (errno == EINTR) continue;
        return EndWithError(std::string("kevent: ") + std::strerror(errno));
      }
      std::lock_guard lock(mu_);
      for (int i = 0; i < n; ++i) {
        if (events[i].filter == EVFILT_READ && static_cast<int>(events[i].ident) == stop_.fd()) return;
        if (events[i].filter == EVFILT_VNODE) Handle(events[i]);
      }
    }
  }

  UniqueFd kq_;
  std::unordered_map<uint64_t, Watch> watches_;  // guarded by mu_
  uint64_t next_id_ = 1;                         // guarded by mu_
};

}  // namespace

Result<std::unique_ptr<Watcher>> NewWatcher() {
  RaiseOpenFileLimit();
  auto parts = detail::ThreadedWatcher::MakeParts();
  if (!parts) return Fail(parts.error());
  UniqueFd kq(kqueue());
  if (!kq.valid()) return Fail(std::string("kqueue: ") + std::strerror(errno));
  return std::unique_ptr<Watcher>(new KqueueWatcher(std::move(kq), std::move(*parts)));
}

}  // namespace skrib::platform
