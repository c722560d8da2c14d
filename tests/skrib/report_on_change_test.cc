/*
 * Checks when an outcome of a pair is due for a report. The test first asks Due for a pair it has
 * not told about, then records an outcome with Reported, and asks again with a later time, passed
 * in rather than read from the clock.
 */
#include "skrib/report_on_change.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

using namespace std::chrono_literals;
using syncengine::Change;
using syncengine::Outcome;

TEST(ChangeReportsTest, NewsIsAChangeAWriteOrTheHeartbeat) {
  const auto t0 = changeReports::Clock::time_point{} + 100h;
  const Outcome synced{"synced", "", Change::kNone};
  struct Case {
    std::string name;
    Outcome outcome;
    changeReports::Clock::duration after;
    bool due;
  };
  const std::vector<Case> cases = {
      {"the same again", synced, 1min, false},
      {"the same, just before the heartbeat", synced, 59min, false},
      {"the same at the heartbeat", synced, 1h, true},
      {"a push", {"synced", "", Change::kPushed}, 1s, true},
      {"a pull", {"synced", "", Change::kPulled}, 1s, true},
      {"another status", {"error", "doc fetch: 503", Change::kNone}, 1s, true},
      {"another detail", {"synced", "note", Change::kNone}, 1s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, so the only baseline is the one report made at t0.
    changeReports reports(1h);
    EXPECT_TRUE(reports.Due("s1", synced, t0));  // never told
    reports.Reported("s1", synced, t0);
    // The heartbeat bound is inclusive: with 1h, the same outcome is not due 59min after the
    // report but is due at exactly 1h.
    EXPECT_EQ(c.due, reports.Due("s1", c.outcome, t0 + c.after));
    EXPECT_TRUE(reports.Due("s2", synced, t0 + c.after));  // each pair apart
  }
}

TEST(ChangeReportsTest, TheHeartbeatIsHourlyOrThePollWhenSlower) {
  EXPECT_EQ(changeReports::Clock::duration(1h), changeReports::HeartbeatFor(1s));
  EXPECT_EQ(changeReports::Clock::duration(1h), changeReports::HeartbeatFor(1h));
  EXPECT_EQ(changeReports::Clock::duration(3h), changeReports::HeartbeatFor(3h));
}

}  // namespace
}  // namespace skrib::cli
