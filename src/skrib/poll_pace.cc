#include "skrib/poll_pace.h"

#include <algorithm>

namespace skrib::cli {

namespace {
// Slowing down past this many times the fast pace gains nothing that the
// service's own retry time does not already give.
constexpr int kMaxFactor = 64;
}  // namespace

pollPace::pollPace(size_t pairs, Timing timing, Clock::time_point start)
    : timing_(timing), changed_(pairs), pairAsked_(pairs, start), feedAsked_(start) {
  // `--interval` below the fast pace makes every look that fast.
  timing_.active = std::min(timing_.active, timing_.slowest);
}

void pollPace::Changed(size_t pair, Clock::time_point now) { changed_[pair] = now; }

pollPace::Duration pollPace::slowed(Duration pace) const {
  return std::min(pace * factor_, std::max(pace, timing_.slowest));
}

pollPace::Duration pollPace::PaceOf(size_t pair, Clock::time_point now) const {
  bool active = changed_[pair] && now - *changed_[pair] < timing_.activeFor;
  return slowed(active ? timing_.active : timing_.slowest);
}

pollPace::Duration pollPace::FeedPace(Clock::time_point now) const {
  Duration pace = slowed(timing_.slowest);
  for (size_t i = 0; i < changed_.size(); ++i) pace = std::min(pace, PaceOf(i, now));
  return pace;
}

pollPace::Clock::time_point pollPace::due(Clock::time_point asked, Duration pace) const {
  Clock::time_point at = asked + pace;
  return notBefore_ ? std::max(at, *notBefore_) : at;
}

pollPace::Clock::time_point pollPace::FeedDue(Clock::time_point now) const { return due(feedAsked_, FeedPace(now)); }

pollPace::Clock::time_point pollPace::PairDue(size_t pair, Clock::time_point now) const {
  return due(pairAsked_[pair], PaceOf(pair, now));
}

void pollPace::SlowDown(Clock::time_point until) {
  factor_ = std::min(factor_ * 2, kMaxFactor);
  if (!notBefore_ || *notBefore_ < until) notBefore_ = until;
}

void pollPace::WentThrough() {
  factor_ = std::max(1, factor_ / 2);
  notBefore_.reset();
}

}  // namespace skrib::cli
