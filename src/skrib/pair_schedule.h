// When each linked pair is reconciled next. Pure bookkeeping, no threads and
// no clock of its own: the daemon loop tells it what happened and when, and
// asks which pairs to start now and when to look again.
//
// - A trigger (a tick, the first pass, a lost-events error) runs the pair as
//   soon as a worker is free.
// - A save is debounced: the pair runs once the file has been quiet for
//   `quiet`, or `maxWait` after the first save of a burst, whichever is
//   first, so an editor that saves every few hundred milliseconds costs a
//   reconcile every few seconds rather than one per save.
// - A pair that failed runs again after a backoff that doubles with each
//   failure in a row (drawn at random below its bound, never earlier than a
//   time the service asked for), or at its next trigger, whichever is first.
// - A pair never runs twice at once, nor beside another pair with the same
//   file or the same Doc; a trigger for a running pair runs it once more
//   when it ends.
// - A pair can be asked to run by a time at the latest (a pair in error is
//   looked at again at the idle pace).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/api.h"

namespace skrib::cli {

class pairSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;

  struct Timing {
    Duration quiet = std::chrono::milliseconds(300);
    Duration maxWait = std::chrono::seconds(3);
    Duration retryBase = std::chrono::seconds(2);
    Duration retryCap = std::chrono::minutes(5);
  };

  pairSchedule(const std::vector<api::Sync>& pairs, Timing timing);

  void Trigger(size_t pair);
  void Saved(size_t pair, Clock::time_point now);
  // The pair's reconcile has ended. A failure schedules the retry; `notBefore`
  // is the earliest time the service would take it. Gives the retry time.
  std::optional<Clock::time_point> Finished(size_t pair, bool failed, std::optional<Clock::time_point> notBefore,
                                            Clock::time_point now);

  // The pair runs again by `at` at the latest, unless it is already wanted
  // or due sooner.
  void RunBy(size_t pair, Clock::time_point at);

  // Pairs to start now, at most `free`, in list order; they count as
  // running until Finished.
  std::vector<size_t> Start(Clock::time_point now, size_t free);
  // When something scheduled falls due; nothing while only triggers wait.
  std::optional<Clock::time_point> NextDue() const;
  bool Idle() const;  // nothing running, wanted or scheduled

 private:
  struct State {
    bool running = false;
    bool wanted = false;  // run as soon as allowed
    std::optional<Clock::time_point> due;
    std::optional<Clock::time_point> burstStart;  // first save of the current burst
    int failures = 0;
  };
  bool clashes(size_t pair) const;

  const std::vector<api::Sync>& pairs_;
  Timing timing_;
  std::vector<State> states_;
};

}  // namespace skrib::cli
