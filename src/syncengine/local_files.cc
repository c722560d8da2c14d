#include "syncengine/local_files.h"

#include <openssl/sha.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/atomic_file.h"
#include "base/bounded_read.h"
#include "syncengine/linked_file.h"

namespace skrib::syncengine {

std::string hash(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string out(2 * SHA256_DIGEST_LENGTH, '0');
  for (size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

Result<void> writeFile(const std::string& path, std::string_view data) {
  return WriteFileAtomic(path, data, {.mode = 0644, .keep_existing_mode = true});
}

std::string backupPath(const std::string& localPath) { return localPath + ".bak"; }

namespace {

std::string olderBackup(const std::string& localPath, int n) { return backupPath(localPath) + "." + std::to_string(n); }

// Each step is one rename, so a crash part-way leaves every backup under
// some name; at worst one number is skipped.
Result<void> shiftBackups(const std::string& localPath) {
  for (int n = kOlderBackups - 1; n >= 0; --n) {
    const std::string from = n == 0 ? backupPath(localPath) : olderBackup(localPath, n);
    const std::string to = olderBackup(localPath, n + 1);
    // Something else under a backup's name is the user's, not ours to move.
    if (struct stat st; lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return Fail(ErrnoError("rename", from, EISDIR));
    }
    if (rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoError("rename", from, errno));
  }
  return Ok();
}

}  // namespace

Result<void> backup(const std::string& localPath, std::string_view data) {
  const std::string newest = backupPath(localPath);
  if (auto current = ReadFile(newest); current && *current == data) return Ok();
  mode_t mode = 0600;
  if (struct stat st; stat(localPath.c_str(), &st) == 0) mode = st.st_mode & 0777;
  if (auto r = shiftBackups(localPath); !r) return r;
  return WriteFileAtomic(newest, data, {.mode = mode});
}

Result<void> replaceIfUnchanged(const api::Sync& sync, std::string_view expected, std::string_view data) {
  // A path that now leads elsewhere says so: nothing is written there.
  auto real = boundFile(sync);
  if (!real && !IsNotExist(real.error())) return Fail(real.error());
  // A file that vanished or became unreadable changed too: writing would
  // bring back a file the user removed.
  auto current = real ? ReadRegularFile(*real, kMaxLinkedFileBytes) : Result<std::string>(std::unexpected(real.error()));
  if (!current || *current != expected) return Fail(std::string(kLocalChangedDetail));
  return writeFile(*real, data);
}

}  // namespace skrib::syncengine
