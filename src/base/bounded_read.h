// Reading a file that someone else controls: whatever now stands at its
// path (a FIFO, a device, a file that never ends) must neither hang the
// reader nor exhaust its memory.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace skrib {

// What stood at the path was not a regular file; nothing was read from it.
extern const Error ErrNotRegularFile;
// The file held more than the reader allows; nothing of it is kept.
extern const Error ErrFileTooLarge;

// Reads a whole regular file of at most `maxBytes`. The file is opened
// without blocking (a FIFO with no writer, a terminal), and what was opened
// is checked before a byte is read: anything but a regular file fails with
// ErrNotRegularFile, a size above the cap with ErrFileTooLarge; a file that
// grows past the cap while it is read fails the same way. A missing file
// fails as ReadFile does (IsNotExist).
Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes);

namespace detail {
// Reads `fd` to its end. `size` (the file's, when known) sizes the text at
// once, one byte over for the read that finds the end: grown by doubling, a
// large file would hold up to twice its size. Past `maxBytes` (0: no cap)
// the read stops and fails with ErrFileTooLarge.
Result<std::string> ReadToEnd(int fd, const std::string& path, size_t size, size_t maxBytes);
}  // namespace detail

}  // namespace skrib
