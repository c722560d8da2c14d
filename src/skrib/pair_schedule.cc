#include "skrib/pair_schedule.h"

#include <algorithm>
#include <random>

namespace skrib::cli {

pairSchedule::pairSchedule(const std::vector<api::Sync>& pairs, Timing timing)
    : pairs_(pairs), timing_(timing), states_(pairs.size()) {}

void pairSchedule::Trigger(size_t pair) {
  State& s = states_[pair];
  s.wanted = true;
  s.due.reset();
  s.burstStart.reset();
}

void pairSchedule::Saved(size_t pair, Clock::time_point now) {
  State& s = states_[pair];
  if (s.wanted) return;
  if (!s.burstStart) s.burstStart = now;
  s.due = std::min(now + timing_.quiet, *s.burstStart + timing_.maxWait);
}

std::optional<pairSchedule::Clock::time_point> pairSchedule::Finished(size_t pair, bool failed,
                                                                      std::optional<Clock::time_point> notBefore,
                                                                      Clock::time_point now) {
  State& s = states_[pair];
  s.running = false;
  if (!failed) {
    s.failures = 0;
    return std::nullopt;
  }
  ++s.failures;
  Duration bound = timing_.retryBase;
  for (int i = 1; i < s.failures && bound < timing_.retryCap; ++i) bound *= 2;
  bound = std::min(bound, timing_.retryCap);
  // Full jitter, with half the bound kept so a retry never comes at once.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  Duration wait = bound / 2 + Duration(std::uniform_int_distribution<Duration::rep>(0, (bound / 2).count())(rng));
  Clock::time_point at = now + wait;
  if (notBefore && *notBefore > at) at = *notBefore;
  // A save or trigger that came in meanwhile runs it sooner anyway.
  if (!s.wanted && (!s.due || *s.due > at)) s.due = at;
  return s.wanted ? now : std::min(at, s.due.value_or(at));
}

void pairSchedule::RunBy(size_t pair, Clock::time_point at) {
  State& s = states_[pair];
  if (!s.wanted && (!s.due || *s.due > at)) s.due = at;
}

bool pairSchedule::clashes(size_t pair) const {
  const api::Sync& p = pairs_[pair];
  for (size_t i = 0; i < states_.size(); ++i) {
    if (!states_[i].running) continue;
    if (i == pair || pairs_[i].LocalPath == p.LocalPath || pairs_[i].GoogleDocID == p.GoogleDocID) return true;
  }
  return false;
}

std::vector<size_t> pairSchedule::Start(Clock::time_point now, size_t free) {
  for (State& s : states_) {
    if (s.due && *s.due <= now) {
      s.wanted = true;
      s.due.reset();
      s.burstStart.reset();
    }
  }
  std::vector<size_t> started;
  for (size_t i = 0; i < states_.size() && started.size() < free; ++i) {
    State& s = states_[i];
    if (!s.wanted || clashes(i)) continue;
    s.wanted = false;
    s.running = true;
    started.push_back(i);
  }
  return started;
}

std::optional<pairSchedule::Clock::time_point> pairSchedule::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const State& s : states_) {
    if (s.due && (!next || *s.due < *next)) next = s.due;
  }
  return next;
}

bool pairSchedule::Idle() const {
  return std::none_of(states_.begin(), states_.end(),
                      [](const State& s) { return s.running || s.wanted || s.due; });
}

}  // namespace skrib::cli
