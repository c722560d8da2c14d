#include "skrib/pair_schedule.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

using namespace std::chrono_literals;
using Clock = pairSchedule::Clock;

std::vector<api::Sync> Pairs(std::vector<std::pair<std::string, std::string>> pathAndDoc) {
  std::vector<api::Sync> pairs;
  for (size_t i = 0; i < pathAndDoc.size(); ++i) {
    pairs.push_back({"s" + std::to_string(i), pathAndDoc[i].first, pathAndDoc[i].second, "", "", "", ""});
  }
  return pairs;
}

const pairSchedule::Timing kTiming{.quiet = 300ms, .maxWait = 3s, .retryBase = 2s, .retryCap = 60s};

TEST(PairScheduleTest, AnAutosavingEditorCostsAHandfulOfReconciles) {
  auto pairs = Pairs({{"/n/a.md", "d1"}});
  pairSchedule s(pairs, kTiming);
  const Clock::time_point t0{};
  int runs = 0;
  Clock::time_point last{};
  // A save every 100 ms for 10 s; each reconcile takes 50 ms.
  for (auto t = t0; t <= t0 + 12s; t += 10ms) {
    if (t - t0 <= 10s && (t - t0) % 100ms == 0ms) s.Saved(0, t);
    for (size_t i : s.Start(t, 4)) {
      EXPECT_EQ(0u, i);
      ++runs;
      last = t;
      s.Finished(i, false, std::nullopt, t + 50ms);
    }
  }
  EXPECT_GE(runs, 3);
  EXPECT_LE(runs, 5);
  // The last save is synced soon after the saving stops.
  EXPECT_LE(last, t0 + 10s + 300ms);
  EXPECT_GE(last, t0 + 10s);
  EXPECT_TRUE(s.Idle());
}

TEST(PairScheduleTest, ASaveWaitsForQuietAndATriggerDoesNot) {
  auto pairs = Pairs({{"/n/a.md", "d1"}, {"/n/b.md", "d2"}});
  pairSchedule s(pairs, kTiming);
  const Clock::time_point t0{};
  s.Saved(0, t0);
  EXPECT_TRUE(s.Start(t0 + 299ms, 4).empty());
  EXPECT_EQ(t0 + 300ms, s.NextDue());
  s.Trigger(1);
  EXPECT_EQ(std::vector<size_t>{1}, s.Start(t0 + 1ms, 4));
  EXPECT_EQ(std::vector<size_t>{0}, s.Start(t0 + 300ms, 4));
  EXPECT_EQ(std::nullopt, s.NextDue());
}

TEST(PairScheduleTest, NeverTwiceAtOnceNorBesideThePairsFileOrDoc) {
  auto pairs = Pairs({{"/n/a.md", "d1"}, {"/n/a.md", "d2"}, {"/n/c.md", "d1"}, {"/n/d.md", "d4"}, {"/n/e.md", "d5"}});
  pairSchedule s(pairs, kTiming);
  const Clock::time_point t0{};
  for (size_t i = 0; i < pairs.size(); ++i) s.Trigger(i);
  // 1 shares the file of 0, 2 its Doc; the worker limit stops at two.
  EXPECT_EQ((std::vector<size_t>{0, 3}), s.Start(t0, 2));
  EXPECT_EQ((std::vector<size_t>{4}), s.Start(t0, 2));
  // A trigger for a running pair runs it once more after it ends.
  s.Trigger(0);
  EXPECT_TRUE(s.Start(t0, 5).empty());
  s.Finished(0, false, std::nullopt, t0);
  EXPECT_EQ((std::vector<size_t>{0}), s.Start(t0, 5));
  s.Finished(0, false, std::nullopt, t0);
  // 1 and 2 share nothing with each other.
  EXPECT_EQ((std::vector<size_t>{1, 2}), s.Start(t0, 5));
}

TEST(PairScheduleTest, AFailureComesBackAfterAGrowingBackoff) {
  auto pairs = Pairs({{"/n/a.md", "d1"}});
  const Clock::time_point t0{};
  for (int trial = 0; trial < 50; ++trial) {
    pairSchedule s(pairs, kTiming);
    Clock::time_point now = t0;
    Clock::duration bound = 2s;
    s.Trigger(0);
    for (int failure = 1; failure <= 7; ++failure) {
      ASSERT_EQ(std::vector<size_t>{0}, s.Start(now, 1));
      auto at = s.Finished(0, true, std::nullopt, now);
      ASSERT_TRUE(at.has_value());
      ASSERT_EQ(at, s.NextDue());
      EXPECT_GE(*at - now, bound / 2) << failure;
      EXPECT_LE(*at - now, bound) << failure;
      EXPECT_TRUE(s.Start(*at - 1ms, 1).empty());
      now = *at;
      bound = std::min<Clock::duration>(bound * 2, 60s);
    }
    // Success ends the backoff.
    ASSERT_EQ(std::vector<size_t>{0}, s.Start(now, 1));
    EXPECT_EQ(std::nullopt, s.Finished(0, false, std::nullopt, now));
    EXPECT_TRUE(s.Idle());
  }
}

TEST(PairScheduleTest, ARetryWaitsForTheServiceButNotForTheUser) {
  auto pairs = Pairs({{"/n/a.md", "d1"}});
  pairSchedule s(pairs, kTiming);
  const Clock::time_point t0{};
  s.Trigger(0);
  ASSERT_EQ(std::vector<size_t>{0}, s.Start(t0, 1));
  // Rate-limited for a minute: not before.
  EXPECT_EQ(t0 + 60s, s.Finished(0, true, t0 + 60s, t0));
  EXPECT_TRUE(s.Start(t0 + 59s, 1).empty());
  // A save meanwhile goes first.
  s.Saved(0, t0 + 10s);
  EXPECT_EQ(std::vector<size_t>{0}, s.Start(t0 + 10s + 300ms, 1));
}

// A pair in error runs again by the time asked at the latest: one whose
// failure was its own has no retry of its own, and one far into its backoff
// comes back sooner; what is due sooner, or wanted now, is not put off.
TEST(PairScheduleTest, APairAskedToRunByATimeRunsByThenAndNoLater) {
  auto pairs = Pairs({{"/n/a.md", "d1"}, {"/n/b.md", "d2"}});
  pairSchedule s(pairs, kTiming);
  const Clock::time_point t0{};
  s.Trigger(0);
  s.Trigger(1);
  ASSERT_EQ((std::vector<size_t>{0, 1}), s.Start(t0, 2));
  EXPECT_EQ(std::nullopt, s.Finished(0, false, std::nullopt, t0));
  auto backoff = s.Finished(1, true, std::nullopt, t0);
  ASSERT_TRUE(backoff.has_value());
  EXPECT_EQ(backoff, s.NextDue());

  s.RunBy(0, t0 + 60s);
  s.RunBy(1, t0 + 60s);  // the backoff is sooner
  EXPECT_EQ(backoff, s.NextDue());
  ASSERT_EQ(std::vector<size_t>{1}, s.Start(*backoff, 2));
  s.Finished(1, false, std::nullopt, *backoff);
  EXPECT_TRUE(s.Start(t0 + 60s - 1ms, 2).empty());
  ASSERT_EQ(std::vector<size_t>{0}, s.Start(t0 + 60s, 2));

  // Seven failures in a row: the backoff is past a minute; asked, it runs
  // within a second.
  Clock::time_point now = t0 + 60s;
  for (int failure = 1;; ++failure) {
    auto at = s.Finished(0, true, std::nullopt, now);
    if (failure == 7) break;
    now = *at;
    ASSERT_EQ(std::vector<size_t>{0}, s.Start(now, 2));
  }
  ASSERT_GT(*s.NextDue(), now + 1s);
  s.RunBy(0, now + 1s);
  EXPECT_EQ(now + 1s, s.NextDue());
  ASSERT_EQ(std::vector<size_t>{0}, s.Start(now + 1s, 2));
  s.Finished(0, false, std::nullopt, now + 1s);

  // A wanted pair stays wanted.
  s.Trigger(0);
  s.RunBy(0, t0 + 120s);
  EXPECT_EQ(std::nullopt, s.NextDue());
  EXPECT_EQ(std::vector<size_t>{0}, s.Start(now + 1s, 2));
}

}  // namespace
}  // namespace skrib::cli
