/*
 * Replaces files whole, with the path, folder and errno helpers this needs. A write resolves
 * symbolic links, fills a mkstemp file beside the real target, syncs it, runs the test hook if one
 * is set and then renames; a failure up to the rename unlinks the temporary file. RemoveStaleTemps
 * finds leftovers through the same link and prefix helpers as the write, so the two must change
 * together. The hook is shared by the whole process and guarded by hook_mu.
 */
#include "base/atomic_file.h"

#include "base/bounded_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace skrib {

namespace {

const Error ErrNotExist("file does not exist");

std::mutex hook_mu;
std::function<Result<void>(const std::string&)>& Hook() {
  static std::function<Result<void>(const std::string&)> hook;
  return hook;
}


// Follows symbolic links at `path` so the write replaces the file behind
// them, not the link.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  // The cap ends a loop such as a -> b -> a; after 40 hops the path reached so far is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A path that does not exist is returned as it is, so a new file, or the missing end of a
    // dangling link, can be created there.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
    if (n < 0) return current;
    std::string target(buf, static_cast<size_t>(n));
    // A relative target counts from the link's own folder: /a/link holding "../b/f" becomes
    // /a/../b/f.
    current = target.starts_with("/") ? target : DirOf(current) + "/" + target;
  }
  return current;
}

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    // A short write is no error: the loop offers the remaining bytes again, and after EINTR the
    // same ones.
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Error ErrnoError(std::string_view op, std::string_view path, int err) {
  std::string message = std::string(op) + " " + std::string(path) + ": " + std::strerror(err);
  if (err == ENOENT) return Error::Wrap(message, ErrNotExist);
  return Error(message);
}

bool IsNotExist(const Error& e) { return e.Is(ErrNotExist); }

namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempSuffixLength = 6;  // the XXXXXX of mkstemp

// Appended piece by piece: g++ 12 at -O2 misreads `"." + <temporary>` as an
// overlapping copy (-Wrestrict).
std::string tempPrefix(const std::string& target) {
  std::string prefix = ".";
  prefix += BaseOf(target);
  prefix += kTempInfix;
  return prefix;
}

bool isTempName(std::string_view name, std::string_view prefix) {
  // For the target "notes" only ".notes.tmp-" plus exactly six letters or digits passes;
  // ".notes.tmp-ab" does not.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kTempSuffixLength) return false;
  for (char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

size_t RemoveStaleTemps(const std::string& path) {
  const std::string target = ResolveLinks(path);
  const std::string dir = DirOf(target);
  const std::string prefix = tempPrefix(target);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  size_t removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!isTempName(e->d_name, prefix)) continue;
    // Only plain files: a folder or link of that name is not ours.
    struct stat st;
    const std::string temp = dir + "/" + e->d_name;
    if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(temp.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

Result<void> WriteFileAtomic(const std::string& path, std::string_view data, AtomicWriteOptions options) {
  return WriteFileAtomicFrom(path, [data](const WriteSink& sink) { return sink(data); }, options);
}

Result<void> WriteFileAtomicFrom(const std::string& path, const std::function<Result<void>(const WriteSink&)>& produce,
                                 AtomicWriteOptions options) {
  const std::string target = ResolveLinks(path);
  const std::string dir = DirOf(target);
  mode_t mode = options.mode;
  if (options.keep_existing_mode) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  std::string temp = dir + "/" + tempPrefix(target) + std::string(kTempSuffixLength, 'X');
  // mkstemp writes the chosen name over the X's, so temp must be a writable buffer; later steps
  // use the changed name.
  int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(ErrnoError("open", temp, errno));
  // Callers build the error before this runs, so errno is read before close and unlink can change
  // it.
  auto abandon = [&](Error e) -> Result<void> {
    close(fd);
    unlink(temp.c_str());
    return Fail(std::move(e));
  };
  // mkstemp creates the file with 0600; fchmod, unlike a mode given to open, is not cut down by
  // the umask.
  if (fchmod(fd, mode) != 0) return abandon(ErrnoError("chmod", temp, errno));
  if (auto r = produce([&](std::string_view data) { return WriteAll(fd, data, temp); }); !r) return abandon(r.error());
  // Without this sync before the rename, a crash could leave the target's name on a file whose
  // bytes never reached the disk.
  if (fsync(fd) != 0) return abandon(ErrnoError("sync", temp, errno));
  {
    // The lock is held while the hook runs and is not recursive, so a hook must not set another
    // hook or start an atomic write itself.
    std::lock_guard lock(hook_mu);
    if (Hook()) {
      if (auto r = Hook()(temp); !r) return abandon(r.error());
    }
  }
  if (close(fd) != 0) {
    // Saved because unlink may overwrite errno. abandon is not used here, as it would close the
    // descriptor a second time.
    int err = errno;
    unlink(temp.c_str());
    return Fail(ErrnoError("close", temp, err));
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Fail(ErrnoError("rename", target, err));
  }
  // The rename is durable only once the folder entry is on disk.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Ok();
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError("open", path, errno));
  size_t size = 0;
  if (struct stat st; fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<size_t>(st.st_size);
  }
  // The size is only a hint: a file that reports 0, as many under /proc do, is still read to its
  // end.
  auto out = detail::ReadToEnd(fd, path, size, 0);
  close(fd);
  return out;
}

Result<void> MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return Ok();
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(ErrnoError("mkdir", dir, ENOTDIR));
  }
  std::string parent = DirOf(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto r = MakeDirs(parent, mode); !r) return r;
  }
  // EEXIST counts as success: another process may have made the folder since the stat, and for
  // "a/b/" the recursion has just made "a/b".
  if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Fail(ErrnoError("mkdir", dir, errno));
  return Ok();
}

namespace testing {
void SetAtomicWriteHook(std::function<Result<void>(const std::string&)> hook) {
  std::lock_guard lock(hook_mu);
  Hook() = std::move(hook);
}
}  // namespace testing

}  // namespace skrib
