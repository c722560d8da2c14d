#include "skrib/poll_pace.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

using namespace std::chrono_literals;
using Clock = pollPace::Clock;

const Clock::time_point t0{};
const pollPace::Timing timing{.active = 5s, .slowest = 60s, .activeFor = 180s};

TEST(PollPaceTest, ActivePairsQuickenTheFeedUntilTheyGoQuiet) {
  pollPace pace(3, timing, t0);
  EXPECT_EQ(t0 + 60s, pace.FeedDue(t0));  // nothing changed yet: the slowest pace
  pace.Changed(1, t0 + 10s);
  EXPECT_EQ(5s, pace.PaceOf(1, t0 + 10s));
  EXPECT_EQ(60s, pace.PaceOf(0, t0 + 10s));
  EXPECT_EQ(t0 + 5s, pace.FeedDue(t0 + 10s));  // the most active pair sets it
  pace.FeedAsked(t0 + 10s);
  EXPECT_EQ(t0 + 15s, pace.FeedDue(t0 + 11s));
  // Active for three minutes after its change, then idle again.
  EXPECT_EQ(5s, pace.PaceOf(1, t0 + 189s));
  EXPECT_EQ(60s, pace.PaceOf(1, t0 + 190s));
  EXPECT_EQ(t0 + 70s, pace.FeedDue(t0 + 190s));
}

TEST(PollPaceTest, EachPairLookedAtAloneKeepsItsOwnPace) {
  pollPace pace(2, timing, t0);
  pace.Changed(0, t0);
  pace.PairAsked(0, t0 + 1s);
  pace.PairAsked(1, t0 + 1s);
  EXPECT_EQ(t0 + 6s, pace.PairDue(0, t0 + 2s));
  EXPECT_EQ(t0 + 61s, pace.PairDue(1, t0 + 2s));
}

// A rate limit doubles the pace up to the slowest (never past it) and holds
// every look until the time the service named; looks that go through halve
// it back.
TEST(PollPaceTest, SlowingDownForTheService) {
  pollPace pace(1, timing, t0);
  pace.Changed(0, t0);
  pace.FeedAsked(t0);
  pace.SlowDown(t0 + 30s);
  EXPECT_EQ(10s, pace.PaceOf(0, t0));
  EXPECT_EQ(t0 + 30s, pace.FeedDue(t0));
  for (int i = 0; i < 10; ++i) pace.SlowDown(t0 + 1s);
  EXPECT_EQ(60s, pace.PaceOf(0, t0));
  EXPECT_EQ(t0 + 60s, pace.FeedDue(t0));
  pace.WentThrough();
  EXPECT_EQ(60s, pace.PaceOf(0, t0));  // 5s times 32 is still past the slowest
  for (int i = 0; i < 6; ++i) pace.WentThrough();
  EXPECT_EQ(5s, pace.PaceOf(0, t0));
  EXPECT_EQ(t0 + 5s, pace.FeedDue(t0));
}

TEST(PollPaceTest, AnIntervalBelowTheActivePaceSetsBoth) {
  pollPace pace(1, {.active = 5s, .slowest = 2s, .activeFor = 180s}, t0);
  EXPECT_EQ(2s, pace.PaceOf(0, t0));
  pace.Changed(0, t0);
  EXPECT_EQ(2s, pace.PaceOf(0, t0));
}

}  // namespace
}  // namespace skrib::cli
