#include "base/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"

namespace skrib {

const Error ErrNotRegularFile("not a regular file");
const Error ErrFileTooLarge("file too large");

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "something else";
}

struct fdCloser {
  int fd;
  ~fdCloser() { close(fd); }
};

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer, for ever.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(ErrnoError("open", path, errno));
  fdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(ErrnoError("stat", path, errno));
  // The sentinel is kept as the cause only, for callers that test for it.
  if (!S_ISREG(st.st_mode)) {
    return FailWrap(path + " is " + kindOf(st.st_mode) + ", not a regular file", ErrNotRegularFile);
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    return FailWrap(path + " holds " + std::to_string(st.st_size) + " bytes, more than the " +
                        std::to_string(maxBytes) + " bytes allowed",
                    ErrFileTooLarge);
  }
  // A file being appended to while it is read is held to the cap too.
  return detail::ReadToEnd(fd, path, static_cast<size_t>(st.st_size), maxBytes);
}

namespace detail {

Result<std::string> ReadToEnd(int fd, const std::string& path, size_t size, size_t maxBytes) {
  std::string out;
  if (size > 0) out.reserve(size + 1);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoError("read", path, errno));
    }
    if (n == 0) break;
    if (maxBytes > 0 && out.size() + static_cast<size_t>(n) > maxBytes) {
      return FailWrap(path + " holds more than the " + std::to_string(maxBytes) + " bytes allowed", ErrFileTooLarge);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace detail

}  // namespace skrib
