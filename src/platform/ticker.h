// The daemon's periodic poll timer as a readable descriptor (timerfd on
// Linux, a kqueue timer on macOS), so the loop can wait on it with a Waiter.
#pragma once

#include <chrono>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace skrib::platform {

class Ticker {
 public:
  // Ticks every `period`, first one `period` from now. The period must be
  // positive.
  static Result<Ticker> Start(std::chrono::nanoseconds period);

  // Readable while a tick is pending.
  int fd() const { return fd_.get(); }
  // Takes the pending tick, if any. Ticks missed while nobody took them fold
  // into one, so a long reconcile is followed by one poll pass, not a burst.
  bool Take();
  // Stops ticking and drops a pending tick; the descriptor stays open.
  void Stop();

 private:
  explicit Ticker(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace skrib::platform
