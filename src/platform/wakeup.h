// A flag that any thread can raise and a waiting loop can see through a file
// descriptor: the daemon's stop request, the revocation signal and the file
// watcher's "something is queued" all reach the loop this way, so the loop
// waits on descriptors alone (see Waiter) and never polls.
#pragma once

#include "base/error.h"
#include "platform/unique_fd.h"

namespace skrib::platform {

class Wakeup {
 public:
  static Result<Wakeup> Create();

  // Raises the flag; fd() stays readable until Clear. Safe from any thread
  // and from a signal handler; raising a raised flag changes nothing.
  void Set() const;
  // Lowers the flag. A consumer clears first and then looks at the state the
  // producers change before they Set, so no update is missed.
  void Clear() const;
  bool IsSet() const;
  // Readable while the flag is raised.
  int fd() const { return read_.get(); }

 private:
  Wakeup(UniqueFd read, UniqueFd write) : read_(std::move(read)), write_(std::move(write)) {}
  UniqueFd read_;
  UniqueFd write_;
};

}  // namespace skrib::platform
