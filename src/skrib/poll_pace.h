// How often the daemon asks Google whether the linked Docs changed. A pair
// is active for a while after its file or its Doc changed; while any pair is
// active the changes feed is asked every few seconds, and once all are idle
// only at the slowest pace. A Doc the feed does not show costs a Docs read
// per look, so each such pair goes at its own pace. A service that says
// "slow down" doubles every pace (up to the slowest) and is left alone until
// the time it named; each check that goes through halves that again.
//
// Pure bookkeeping, like pairSchedule: the loop tells it what happened and
// when, and asks when the next looks fall due.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace skrib::cli {

struct pollTiming {
  using Duration = std::chrono::steady_clock::duration;
  Duration active = std::chrono::seconds(5);     // while a pair is active
  Duration slowest = std::chrono::minutes(1);    // once idle: `run --interval`
  Duration activeFor = std::chrono::minutes(3);  // how long a change keeps a pair active
};

class pollPace {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;
  using Timing = pollTiming;
  // The defaults, for the help text and the README.
  static constexpr Timing kDefaults{};

  pollPace(size_t pairs, Timing timing, Clock::time_point start);

  // The pair's file was saved or its Doc changed.
  void Changed(size_t pair, Clock::time_point now);
  // How long the pair waits between looks now.
  Duration PaceOf(size_t pair, Clock::time_point now) const;
  // The feed's pace is that of the most active pair.
  Duration FeedPace(Clock::time_point now) const;

  // When the feed, or one pair's own look, is due next.
  Clock::time_point FeedDue(Clock::time_point now) const;
  Clock::time_point PairDue(size_t pair, Clock::time_point now) const;
  void FeedAsked(Clock::time_point now) { feedAsked_ = now; }
  void PairAsked(size_t pair, Clock::time_point now) { pairAsked_[pair] = now; }

  // The service asked to slow down, until `until` at the earliest.
  void SlowDown(Clock::time_point until);
  // A check went through.
  void WentThrough();

  const Timing& timing() const { return timing_; }

 private:
  Duration slowed(Duration pace) const;
  Clock::time_point due(Clock::time_point asked, Duration pace) const;

  Timing timing_;
  std::vector<std::optional<Clock::time_point>> changed_;
  std::vector<Clock::time_point> pairAsked_;
  Clock::time_point feedAsked_;
  int factor_ = 1;
  std::optional<Clock::time_point> notBefore_;
};

}  // namespace skrib::cli
