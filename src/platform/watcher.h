// The file watcher the daemon uses to see local edits: non-recursive watches
// of folders (never of single files, so saves that write a temporary file and
// rename it over the watched name are seen), delivering events with a path
// and a set of operations, and errors, through one queue whose descriptor a
// Waiter can wait on.
//
// Invariants: after Close (or when the watcher ends on its own), Next returns
// kClosed for ever and fd() stays readable, so a loop waiting on it wakes up
// and sees the end. Events of one watched folder keep their order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace skrib::platform {

// Operations of one event, a bit set.
enum WatchOp : unsigned {
  kOpCreate = 1u << 0,
  kOpWrite = 1u << 1,
  kOpRemove = 1u << 2,
  kOpRename = 1u << 3,
  kOpChmod = 1u << 4,
};

struct WatchEvent {
  std::string path;  // the watched folder + "/" + the entry's name (or the folder itself)
  unsigned ops = 0;  // WatchOp bits

  bool Has(WatchOp op) const { return (ops & op) != 0; }
  bool operator==(const WatchEvent&) const = default;
};

// "CREATE|WRITE" style, for messages and test output.
std::string OpsString(unsigned ops);

// Events were dropped (the kernel's queue or ours overflowed); whoever
// depends on them must look at everything again.
extern const Error ErrEventsLost;

struct WatchItem {
  enum class Kind { kNone, kEvent, kError, kClosed };
  Kind kind = Kind::kNone;  // kNone: nothing pending right now
  WatchEvent event;         // for kEvent
  std::optional<Error> error;  // for kError
};

class Watcher {
 public:
  virtual ~Watcher() = default;
  // Starts watching the entries of `folder` (not its subfolders). Fails when
  // the folder does not exist, is not a folder, or the watcher is closed.
  virtual Result<void> Add(const std::string& folder) = 0;
  // Readable while an item is pending or the watcher has ended.
  virtual int fd() const = 0;
  // Takes the next item without blocking.
  virtual WatchItem Next() = 0;
  // Stops every watch and ends the streams; pending items are dropped. Safe
  // from any thread, more than once.
  virtual void Close() = 0;
};

// The platform's watcher: inotify on Linux, kqueue on macOS.
Result<std::unique_ptr<Watcher>> NewWatcher();

}  // namespace skrib::platform
