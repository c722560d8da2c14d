/*
 * Checks that a waiter reports the numbers registered for whichever descriptors are ready, using
 * wakeups and tickers as sources. Readiness lasts until the source itself is cleared or taken, so
 * waiting alone consumes nothing.
 */
#include "platform/waiter.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/ticker.h"
#include "platform/wakeup.h"

namespace skrib::platform {
namespace {

using namespace std::chrono_literals;

Wakeup MustWakeup() {
  auto w = Wakeup::Create();
  EXPECT_TRUE(w.has_value());
  return std::move(*w);
}

TEST(WaiterTest, ReportsEveryReadySourceAndTimesOut) {
  Wakeup stop = MustWakeup(), revoked = MustWakeup(), other = MustWakeup();
  Waiter waiter;
  waiter.Add(stop.fd(), 1);
  waiter.Add(revoked.fd(), 2);
  waiter.Add(other.fd(), 3);
  EXPECT_EQ(std::vector<int>{}, *waiter.Wait(10ms));
  revoked.Set();
  // Set after revoked, yet reported first: the result does not follow the order of setting.
  stop.Set();
  stop.Set();
  EXPECT_EQ((std::vector<int>{1, 2}), *waiter.Wait(0ms));
  // One Clear undoes both Set calls. Source 2 was never cleared, so the next Wait reports it
  // again.
  stop.Clear();
  EXPECT_FALSE(stop.IsSet());
  EXPECT_EQ(std::vector<int>{2}, *waiter.Wait());
  waiter.Remove(2);
  EXPECT_EQ(std::vector<int>{}, *waiter.Wait(0ms));
}

TEST(WaiterTest, AnotherThreadWakesAWaitWithoutLimit) {
  Wakeup stop = MustWakeup();
  Waiter waiter;
  waiter.Add(stop.fd(), 1);
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    stop.Set();
  });
  // Without a limit, only the other thread's Set can end this call.
  auto ready = waiter.Wait();
  t.join();
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ(std::vector<int>{1}, *ready);
}

TEST(TickerTest, TicksUntilStopped) {
  auto ticker = Ticker::Start(5ms);
  ASSERT_TRUE(ticker.has_value());
  Waiter waiter;
  waiter.Add(ticker->fd(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<int>{1}, *waiter.Wait(5s));
    // Takes the tick, so that the next Wait needs a new one.
    EXPECT_TRUE(ticker->Take());
  }
  ticker->Stop();
  EXPECT_FALSE(ticker->Take());
  EXPECT_EQ(std::vector<int>{}, *waiter.Wait(30ms));
}

TEST(TickerTest, RefusesAPeriodThatIsNotPositive) {
  for (std::chrono::nanoseconds period : {0ns, std::chrono::nanoseconds(-1s)}) {
    auto ticker = Ticker::Start(period);
    ASSERT_FALSE(ticker.has_value());
    EXPECT_EQ("ticker: the period must be positive", ticker.error().message());
  }
}

}  // namespace
}  // namespace skrib::platform
