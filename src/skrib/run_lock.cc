#include "skrib/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/atomic_file.h"

namespace skrib::cli {

namespace {

std::string readHolder(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  // The file is ours, but show nothing that is not a process ID.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return "";
  return pid;
}

}  // namespace

Result<runLock> runLock::Take(const std::string& folder) {
  if (auto r = MakeDirs(folder, 0700); !r) return Fail(r.error());
  std::string path = folder + "/run.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    std::string holder = e == EWOULDBLOCK ? readHolder(fd) : "";
    ::close(fd);
    if (e != EWOULDBLOCK) return Fail("lock " + path + ": " + std::strerror(e));
    return Fail("another skrib run is already syncing this computer" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; stop it first (Ctrl-C in its terminal, or: skrib stop)");
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    int e = errno;
    ::close(fd);
    return Fail("write " + path + ": " + std::strerror(e));
  }
  return runLock(fd);
}

std::optional<long> runLock::Holder(const std::string& folder) {
  std::string path = folder + "/run.lock";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // A shared lock is had only when no run holds the exclusive one.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string pid = errno == EWOULDBLOCK ? readHolder(fd) : "";
  ::close(fd);
  if (pid.empty() || pid.size() > 9) return 0;
  return std::stol(pid);
}

runLock::~runLock() {
  // Closing releases the lock; the file stays for the next run.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace skrib::cli
