#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/atomic_file.h"
#include "state/state.h"

namespace skrib::state {

Result<PairLock> PairLock::Take(std::string_view syncID, std::chrono::milliseconds wait) {
  auto snapshot = Path(syncID);
  if (!snapshot) return Fail(snapshot.error());
  if (auto made = MakeDirs(DirOf(*snapshot), 0700); !made) return Fail(made.error());
  const std::string path = DirOf(*snapshot) + "/" + std::string(syncID) + ".lock";
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Fail(ErrnoError("open", path, errno));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // A holder that removed the file meanwhile forgot the pair: the lock
      // must be on the file that is there now.
      struct stat held, now;
      if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
          held.st_dev == now.st_dev) {
        return PairLock(fd, path);
      }
      close(fd);
      continue;
    }
    int err = errno;
    close(fd);
    if (err != EWOULDBLOCK && err != EINTR) return Fail(ErrnoError("lock", path, err));
    if (std::chrono::steady_clock::now() >= until) return Fail("a sync of the pair is under way");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PairLock::~PairLock() {
  if (fd_ >= 0) close(fd_);
}

void PairLock::RemoveFile() { unlink(path_.c_str()); }

Result<bool> IsLinked(std::string_view syncID) {
  auto links = LoadLinks();
  if (!links) return Fail(links.error());
  return std::ranges::any_of(*links, [&](const Link& l) { return l.SyncID == syncID; });
}

}  // namespace skrib::state
