/*
 * Builds a new pollfd array from the registered sources on each Wait and maps results back to ids
 * by index, so both lists must keep the same order.
 */
#include "platform/waiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace skrib::platform {

void Waiter::Add(int fd, int id) { sources_.push_back({fd, id}); }

void Waiter::Remove(int id) {
  std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
}

Result<std::vector<int>> Waiter::Wait(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  std::vector<pollfd> fds;
  fds.reserve(sources_.size());
  for (const Source& s : sources_) fds.push_back({s.fd, POLLIN, 0});
  // Fixed once, so retries after EINTR do not extend the wait.
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  for (;;) {
    int wait_ms = -1;
    if (timeout) {
      // Rounding up turns 0.4 ms left into 1; a 0 would make the loop spin until the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      // A negative value would make poll block without limit.
      wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    int n = poll(fds.data(), fds.size(), wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("poll: ") + std::strerror(errno));
    }
    std::vector<int> ready;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents != 0) ready.push_back(sources_[i].id);
    }
    if (!ready.empty() || (timeout && Clock::now() >= deadline)) return ready;
  }
}

}  // namespace skrib::platform
