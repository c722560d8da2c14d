// Waiting for whichever of several sources comes first. The daemon loop waits
// at once on its stop request, the revocation signal, the poll timer and the
// file watcher; each of them is a readable file descriptor (Wakeup, Ticker,
// Watcher::fd), so one poll(2) covers them all without a busy loop:
//
//   Waiter w;
//   w.Add(stop.fd(), kStop);          // Wakeup, raised by ctx.OnDone
//   w.Add(revoked.fd(), kRevoked);    // Wakeup, raised by the reporter
//   w.Add(ticker.fd(), kTick);        // Ticker
//   w.Add(watcher->fd(), kWatch);     // Watcher
//   for (;;) { auto ready = w.Wait(); ... serve one of *ready ... }
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "base/error.h"

namespace skrib::platform {

class Waiter {
 public:
  // Watches `fd` for readability (or hang-up) and reports it as `id`. The
  // descriptor stays the caller's; remove it before closing it.
  void Add(int fd, int id);
  void Remove(int id);

  // Blocks until at least one source is ready or `timeout` has passed (none:
  // no limit). Returns the ids of every ready source in the order they were
  // added; empty when the time ran out. The caller picks which to serve.
  Result<std::vector<int>> Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  struct Source {
    int fd;
    int id;
  };
  std::vector<Source> sources_;
};

}  // namespace skrib::platform
