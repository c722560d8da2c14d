#include "syncengine/linked_file.h"

#include <cerrno>

#include "base/atomic_file.h"
#include "base/bounded_read.h"
#include "state/state.h"

namespace skrib::syncengine {

Result<std::string> boundFile(const api::Sync& sync) {
  errno = 0;
  auto real = state::RealFile(sync.LocalPath);
  if (!real) return Fail(ErrnoError("open", sync.LocalPath, errno != 0 ? errno : ENOENT));
  const std::string& now = *real;
  if (!sync.RealPath.empty() && now != sync.RealPath) {
    return Fail(sync.LocalPath + " now leads to " + now + ", not to the file that was linked (" + sync.RealPath +
                "); nothing was synced — put the file back, or stop syncing it: skrib remove " + sync.LocalPath);
  }
  return now;
}

Result<std::string> readLinked(const api::Sync& sync) {
  auto real = boundFile(sync);
  if (!real) return Fail(real.error());
  auto bytes = ReadRegularFile(*real, kMaxLinkedFileBytes);
  if (bytes) return bytes;
  const Error& e = bytes.error();
  if (e.Is(ErrNotRegularFile)) {
    return Fail(e.message() + "; nothing was synced — put the file back, or stop syncing it: skrib remove " +
                sync.LocalPath);
  }
  if (e.Is(ErrFileTooLarge)) {
    return Fail(e.message() + ", and no Google Doc can hold it; nothing was synced");
  }
  return bytes;
}

}  // namespace skrib::syncengine
