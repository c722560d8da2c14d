#include <sys/stat.h>

#include "base/bounded_read.h"
#include "syncengine/linked_file.h"
#include "syncengine/local_files.h"
#include "syncengine/syncengine.h"

namespace skrib::syncengine {

void OwnWrites::Expect(const std::string& path, std::string_view bytes) {
  written w{hash(bytes), bytes.size(), std::nullopt};
  std::lock_guard lock(mu_);
  byPath_.insert_or_assign(path, std::move(w));
}

void OwnWrites::Done(const std::string& path, bool landed) {
  std::lock_guard lock(mu_);
  auto it = byPath_.find(path);
  if (it == byPath_.end()) return;
  struct stat st;
  if (!landed || ::stat(path.c_str(), &st) != 0) {
    // Unknown identity: the bytes alone must then tell.
    if (!landed) byPath_.erase(it);
    return;
  }
  it->second.id = identity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool OwnWrites::Consume(const std::string& path) {
  written w;
  {
    std::lock_guard lock(mu_);
    auto it = byPath_.find(path);
    if (it == byPath_.end()) return false;
    // Taken either way: a report that is not the write means the file moved
    // on, and a later one holding the same bytes is then the user's.
    w = std::move(it->second);
    byPath_.erase(it);
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || size_t(st.st_size) != w.size) return false;
  if (w.id && *w.id != identity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)}) {
    return false;
  }
  // Whatever stands there now is read without blocking and within bounds.
  auto now = ReadRegularFile(path, kMaxLinkedFileBytes);
  return now && hash(*now) == w.hash;
}

}  // namespace skrib::syncengine
