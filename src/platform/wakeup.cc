#include "platform/wakeup.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skrib::platform {

namespace {

bool SetFlags(int fd) {
  int fl = fcntl(fd, F_GETFL);
  return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

Result<Wakeup> Wakeup::Create() {
  // A pipe rather than an eventfd: the same code serves macOS.
  int fds[2];
  if (pipe(fds) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  UniqueFd read(fds[0]), write(fds[1]);
  if (!SetFlags(fds[0]) || !SetFlags(fds[1])) return Fail(std::string("fcntl: ") + std::strerror(errno));
  return Wakeup(std::move(read), std::move(write));
}

void Wakeup::Set() const {
  int saved = errno;  // a signal handler must leave errno as it found it
  char byte = 1;
  // A full pipe (EAGAIN) is already readable, which is all Set promises.
  while (write(write_.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void Wakeup::Clear() const {
  char buf[256];
  for (;;) {
    ssize_t n = read(read_.get(), buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

bool Wakeup::IsSet() const {
  pollfd p{read_.get(), POLLIN, 0};
  while (poll(&p, 1, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return (p.revents & POLLIN) != 0;
}

}  // namespace skrib::platform
