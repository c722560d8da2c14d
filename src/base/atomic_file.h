// Whole-file replacement that never leaves a torn or empty file: the new
// bytes go to a temporary file in the same folder, which is synced and then
// renamed over the target; the folder is synced after the rename.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace skrib {

struct AtomicWriteOptions {
  // Mode of the new file.
  mode_t mode = 0600;
  // When the target exists, keep its permission bits instead of `mode`.
  bool keep_existing_mode = false;
};

// Replaces `path` with `data`. When `path` is a symbolic link the file it
// points to is replaced and the link stays. On failure the target is left as
// it was and the temporary file is removed.
Result<void> WriteFileAtomic(const std::string& path, std::string_view data, AtomicWriteOptions options = {});

// Takes the bytes of a file being written, in order. A failure it returns
// ends the write.
using WriteSink = std::function<Result<void>(std::string_view)>;

// WriteFileAtomic for bytes made while they are written, so that a file of
// many megabytes is never held whole: `produce` gives them to its sink, and
// only once it has returned success is the file synced and renamed. When
// `produce` or a write fails, the target is left as it was.
Result<void> WriteFileAtomicFrom(const std::string& path, const std::function<Result<void>(const WriteSink&)>& produce,
                                 AtomicWriteOptions options = {});

// Removes the temporary files that writes of `path` (through its symbolic
// links, as WriteFileAtomic resolves them) left behind when the process was
// killed before their rename. Only files named as WriteFileAtomic names its
// temporary files are touched. Call it only while no write of `path` can be
// under way. Returns how many were removed.
size_t RemoveStaleTemps(const std::string& path);

// Reads a whole file.
Result<std::string> ReadFile(const std::string& path);

// The folder part of a path (up to its last "/"; "." without one) and the
// name after it.
std::string DirOf(const std::string& path);
std::string BaseOf(const std::string& path);

// Creates `dir` and its missing parents with `mode`; existing folders are
// left as they are.
Result<void> MakeDirs(const std::string& dir, mode_t mode);

// errno as the error text, prefixed like "open /x/y: No such file or directory".
Error ErrnoError(std::string_view op, std::string_view path, int err);
// True for errors made by ErrnoError from ENOENT.
bool IsNotExist(const Error& e);

namespace testing {
// Called after the temporary file is written and synced, before the rename.
// A failure returned here aborts the write as a crash at that point would.
void SetAtomicWriteHook(std::function<Result<void>(const std::string& temp_path)> hook);
}  // namespace testing

}  // namespace skrib
