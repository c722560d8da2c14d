/*
 * Tests how a Context ends: by cancel, by deadline or through its parent, and how waiters and
 * callbacks learn of it. Contexts form a tree in which an end travels down to children and never
 * up. The first reason to end a context stays its error. The waits of 5 seconds are only upper
 * bounds, since the contexts end within milliseconds.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace skrib {
namespace {

using namespace std::chrono_literals;

// WaitFor returns false when the time runs out first, and true when the context has ended.
TEST(ContextTest, BackgroundNeverEnds) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Err().has_value());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_FALSE(bg.WaitFor(1ms));
}

// Cancelling the middle of three contexts ends it and the grandchild, with the same ErrCanceled,
// and leaves the parent running.
TEST(ContextTest, CancelEndsChildrenButNotParent) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_grandchild] = WithCancel(child);
  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_TRUE(grandchild.Err()->Is(ErrCanceled));
  cancel_child();  // a second cancel changes nothing
  EXPECT_EQ("context canceled", child.Err()->message());
  cancel_parent();
  cancel_grandchild();
}

TEST(ContextTest, DeadlineEndsWithDeadlineExceeded) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  EXPECT_TRUE(ctx.Deadline().has_value());
  EXPECT_TRUE(ctx.WaitFor(5s));
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded));
  EXPECT_EQ("context deadline exceeded", ctx.Err()->message());
  // Cancelling after the deadline must not turn the error into ErrCanceled.
  cancel();
  EXPECT_TRUE(ctx.Err()->Is(ErrDeadlineExceeded));
}

// The child asks for an hour but gets its parent's deadline of 10 ms, since the earlier one wins.
TEST(ContextTest, ChildInheritsEarlierParentDeadline) {
  auto [parent, cancel_parent] = WithTimeout(Context::Background(), 10ms);
  auto [child, cancel_child] = WithTimeout(parent, 1h);
  EXPECT_EQ(*parent.Deadline(), *child.Deadline());
  EXPECT_TRUE(child.WaitFor(5s));
  EXPECT_TRUE(child.Err()->Is(ErrDeadlineExceeded));
  cancel_child();
  cancel_parent();
}

TEST(ContextTest, PastDeadlineIsDoneAtOnce) {
  auto [ctx, cancel] = WithDeadline(Context::Background(), Context::Clock::now() - 1s);
  EXPECT_TRUE(ctx.Done());
  cancel();
}

TEST(ContextTest, OnDoneWakesFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<int> woken = 0;
  auto registration = ctx.OnDone([&] { ++woken; });
  std::thread t([&] { cancel(); });
  t.join();
  // Read straight after the join, so the callback must have run by the time cancel returned.
  EXPECT_EQ(1, woken);
  // Registering after the end runs at once.
  auto late = ctx.OnDone([&] { ++woken; });
  EXPECT_EQ(2, woken);
}

// The registration owns the callback: leaving the inner block destroys it, and the later cancel
// calls nothing. Callers have to keep the returned value for as long as they want to be woken.
TEST(ContextTest, DroppedRegistrationIsNotCalled) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int woken = 0;
  { auto registration = ctx.OnDone([&] { ++woken; }); }
  cancel();
  EXPECT_EQ(0, woken);
}

TEST(ContextTest, WaitReturnsWhenCancelled) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(10ms);
    c();
  });
  ctx.Wait();
  EXPECT_TRUE(ctx.Done());
  t.join();
}

}  // namespace
}  // namespace skrib
