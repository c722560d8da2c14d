/*
 * Wraps a periodic timerfd, so a loop can wait for ticks on a descriptor and then collect them
 * with Take.
 */
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ticker.h"

namespace skrib::platform {

namespace {

// Splits off the whole seconds because the kernel rejects a tv_nsec of a full second or more: 1500
// ms becomes {1, 500000000}.
timespec ToTimespec(std::chrono::nanoseconds d) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  return {static_cast<time_t>(secs.count()), static_cast<long>((d - secs).count())};
}

}  // namespace

Result<Ticker> Ticker::Start(std::chrono::nanoseconds period) {
  if (period <= std::chrono::nanoseconds::zero()) return Fail("ticker: the period must be positive");
  UniqueFd fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!fd.valid()) return Fail(std::string("timerfd_create: ") + std::strerror(errno));
  // The second value is the first expiry, so the first tick comes one period after Start, not at
  // once.
  itimerspec spec{ToTimespec(period), ToTimespec(period)};
  if (timerfd_settime(fd.get(), 0, &spec, nullptr) != 0) {
    return Fail(std::string("timerfd_settime: ") + std::strerror(errno));
  }
  return Ticker(std::move(fd));
}

bool Ticker::Take() {
  uint64_t expirations = 0;
  for (;;) {
    ssize_t n = read(fd_.get(), &expirations, sizeof expirations);
    // A read returns the expirations since the last one and resets the count, so several missed
    // periods yield a single true.
    if (n == static_cast<ssize_t>(sizeof expirations)) return expirations > 0;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void Ticker::Stop() {
  itimerspec off{};
  timerfd_settime(fd_.get(), 0, &off, nullptr);
  Take();
}

}  // namespace skrib::platform
