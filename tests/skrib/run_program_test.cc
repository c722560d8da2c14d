// The service adapter of `skrib run`: the sign-in check, the loop on a task
// of its own, and a stop that cancels it and waits a bounded time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/atomic_file.h"
#include "config/config.h"
#include "skrib/program.h"
#include "skrib/service_config.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

using namespace std::chrono_literals;

class ProgramTest : public ::testing::Test {
 protected:
  // env_ takes its value from dir_, so dir_ has to stay declared before it; members are built in
  // declaration order.
  ProgramTest() : env_("SKRIB_CONFIG_HOME", dir_.path()) {}
  void LogIn(std::string token = "device-token") {
    // A failed ASSERT in this helper returns from LogIn only, and the calling test goes on.
    ASSERT_TRUE(config::Save({"https://backend.test", std::move(token), "dev-1"}));
  }
  testutil::TempDir dir_;
  testutil::ScopedEnv env_;
};

TEST_F(ProgramTest, StartRefusesWithoutSignIn) {
  bool ran = false;
  program::Loop loop = [&](const Context&, const std::string&, Duration) -> Result<void> {
    ran = true;
    return Ok();
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string want;  // a prefix
  };
  // The order matters: the cases share one config folder and nothing clears it between them, so
  // the case without a file has to run before those that write one.
  const std::vector<Case> cases = {
      {"no credentials file", [] {}, "not logged in — run: skrib login"},
      {"empty device token", [&] { LogIn(""); }, "not logged in — run: skrib login"},
      {"unreadable credentials", [&] { ASSERT_TRUE(WriteFileAtomic(*config::Path(), "{", {})); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    program p("", 1h, loop);
    auto r = p.Start();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with(c.want)) << r.error().message();
    // Stop is also fine after a refused Start: there is no loop to wait for, and the program
    // already counts as ended.
    EXPECT_TRUE(p.Stop());
    EXPECT_TRUE(p.ended());
  }
  EXPECT_FALSE(ran);
}

TEST_F(ProgramTest, StopCancelsTheLoopAndWaitsForIt) {
  LogIn();
  std::atomic<bool> sawCancel{false};
  // Unlike sawCancel these are plain variables written by the loop, so read them only after Stop
  // has waited for it to end.
  std::string gotAPI;
  Duration gotInterval{};
  program p("http://override", 20s, [&](const Context& ctx, const std::string& api, Duration interval) {
    gotAPI = api;
    gotInterval = interval;
    ctx.Wait();
    // Since the flag is set only after this pause, a Stop that cancelled without waiting would
    // return with sawCancel still false.
    std::this_thread::sleep_for(100ms);  // the going-down reports
    sawCancel = true;
    return Result<void>();
  });
  ASSERT_TRUE(p.Start());
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(p.ended());
  EXPECT_TRUE(p.Stop());
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(p.ended());
  EXPECT_EQ("http://override", gotAPI);
  EXPECT_EQ(Duration(20s), gotInterval);
}

TEST_F(ProgramTest, StopGivesUpOnALoopThatOverrunsItsWait) {
  LogIn();
  // Shared ownership, because the loop is meant to outlive the wait in Stop and must still have a
  // valid flag to poll.
  auto release = std::make_shared<std::atomic<bool>>(false);
  program p("", 1h, [release](const Context&, const std::string&, Duration) {
    while (!*release) std::this_thread::sleep_for(5ms);
    return Result<void>();
  }, 200ms);
  ASSERT_TRUE(p.Start());
  auto begin = std::chrono::steady_clock::now();
  // The loop ignores its context, so Stop waits out the 200ms given as the last constructor
  // argument and still returns true; only ended() tells that the loop is running on.
  EXPECT_TRUE(p.Stop());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 200ms);
  EXPECT_FALSE(p.ended());
  *release = true;
  // Polls for about 5s at least (1000 times 5ms), so the released loop can finish before the test
  // leaves.
  for (int i = 0; i < 1000 && !p.ended(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(p.ended());
}

TEST_F(ProgramTest, ALoopThatFailsIsPrintedAndCountsAsEnded) {
  LogIn();
  std::stringstream captured;
  // This swaps the buffer of the process-wide std::cerr, which has to be put back before captured
  // is destroyed.
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  program p("", 1h, [](const Context&, const std::string&, Duration) -> Result<void> {
    return Fail("could not list syncs: boom");
  });
  ASSERT_TRUE(p.Start());
  // Waiting for the end before calling Stop makes sure the loop failed by itself and was not
  // cancelled first.
  for (int i = 0; i < 1000 && !p.ended(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(p.Stop());
  std::cerr.rdbuf(old);
  EXPECT_TRUE(p.ended());
  // An exact match, so the error has to appear once, with its prefix, and the later Stop must add
  // nothing.
  EXPECT_EQ("sync loop: could not list syncs: boom\n", captured.str());
}

TEST(ServiceConfigTest, DescribesThePerUserAgent) {
  platform::ServiceConfig c = serviceConfig();
  EXPECT_EQ("skrib", c.name);
  EXPECT_EQ("skrib sync", c.display_name);
  EXPECT_EQ("Keeps local Markdown files two-way synced with Google Docs.", c.description);
  EXPECT_EQ(std::vector<std::string>{"run"}, c.arguments);
  EXPECT_EQ("", c.executable);
  EXPECT_TRUE(c.user_service);
  EXPECT_TRUE(c.run_at_load);
  EXPECT_TRUE(c.keep_alive);
}

}  // namespace
}  // namespace skrib::cli
