#include "syncengine/local_files.h"

#include <openssl/sha.h>

#include "base/atomic_file.h"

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

Result<void> backup(const std::string& localPath, std::string_view data) {
  return writeFile(localPath + ".bak", data);
}

Result<void> replaceIfUnchanged(const std::string& path, std::string_view expected, std::string_view data) {
  // A file that vanished or became unreadable changed too: writing would
  // bring back a file the user removed.
  auto current = ReadFile(path);
  if (!current || *current != expected) return Fail(std::string(kLocalChangedDetail));
  return writeFile(path, data);
}

}  // namespace skrib::syncengine
