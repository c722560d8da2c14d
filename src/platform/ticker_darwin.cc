#include <sys/event.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ticker.h"

namespace skrib::platform {

namespace {

constexpr uintptr_t kTimerIdent = 1;

}  // namespace

Result<Ticker> Ticker::Start(std::chrono::nanoseconds period) {
  if (period <= std::chrono::nanoseconds::zero()) return Fail("ticker: the period must be positive");
  // A kqueue of its own holding one timer: the kqueue descriptor is readable
  // while the timer has fired, which is what a Waiter needs.
  UniqueFd kq(kqueue());
  if (!kq.valid()) return Fail(std::string("kqueue: ") + std::strerror(errno));
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(period).count();
  if (micros < 1) micros = 1;
  struct kevent change;
  EV_SET(&change, kTimerIdent, EVFILT_TIMER, EV_ADD | EV_ENABLE, NOTE_USECONDS, static_cast<intptr_t>(micros),
         nullptr);
  if (kevent(kq.get(), &change, 1, nullptr, 0, nullptr) != 0) {
    return Fail(std::string("kevent: ") + std::strerror(errno));
  }
  return Ticker(std::move(kq));
}

bool Ticker::Take() {
  // The timer filter clears itself on retrieval and counts the expirations
  // since the last one in `data`; taking it once folds them all.
  struct kevent fired;
  timespec zero{0, 0};
  for (;;) {
    int n = kevent(fd_.get(), nullptr, 0, &fired, 1, &zero);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && fired.filter == EVFILT_TIMER;
  }
}

void Ticker::Stop() {
  struct kevent change;
  EV_SET(&change, kTimerIdent, EVFILT_TIMER, EV_DELETE, 0, 0, nullptr);
  kevent(fd_.get(), &change, 1, nullptr, 0, nullptr);
}

}  // namespace skrib::platform
