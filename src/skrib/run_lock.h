// One daemon per configuration folder: two would reconcile the same pairs at
// once, and the engine's writes of a pair must never overlap. The lock is an
// flock on "run.lock" in the folder, so it goes with the process however it
// ends; the file holds the holder's process ID for the refusal to name.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace skrib::cli {

class runLock {
 public:
  // Takes the lock for the folder (created with mode 0700 as needed). Fails
  // with "another skrib run is syncing this computer (process N)…" when a
  // live process holds it.
  static Result<runLock> Take(const std::string& folder);

  // The process that holds the folder's lock now: nothing when no run
  // holds it, 0 when one does but its ID cannot be read.
  static std::optional<long> Holder(const std::string& folder);

  runLock(runLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  runLock& operator=(runLock&&) = delete;
  ~runLock();

 private:
  explicit runLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace skrib::cli
