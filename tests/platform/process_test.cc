/*
 * Runs small programs and checks captured output, exit status, literal arguments, missing programs
 * and the signal mask children get.
 */
#include "platform/process.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace skrib::platform {
namespace {

TEST(ProcessTest, CapturesBothStreamsAndTheExitStatus) {
  auto r = RunProcess({"sh", "-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ("out", r->out);
  EXPECT_EQ("err", r->err);
  EXPECT_EQ(3, r->exit_status);
}

TEST(ProcessTest, ArgumentsAreNeverInterpretedByAShell) {
  auto r = RunProcess({"printf", "%s", "$(echo hi); `id` | x"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ("$(echo hi); `id` | x", r->out);
}

TEST(ProcessTest, MissingProgramIsAnError) {
  auto r = RunProcess({"skrib-no-such-program"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("exec: \"skrib-no-such-program\": executable file not found in $PATH", r.error().message());
  EXPECT_FALSE(StartProcess({"skrib-no-such-program"}).has_value());
}

// The daemon holds SIGINT and SIGTERM blocked; a child it starts must still
// be stoppable by them.
TEST(ProcessTest, ChildrenStartWithSignalsUnblocked) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &block, &old));
  // The shell signals itself. Unblocked, SIGTERM kills it at once; with an inherited block it
  // would sleep and exit with 0.
  auto r = RunProcess({"sh", "-c", "kill -TERM $$; sleep 5; exit 0"});
  // Restored before the assertions, so a failure cannot leave SIGTERM blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r.has_value());
  // Death by signal is reported the way shells do it: 128 plus 15 gives 143.
  EXPECT_EQ(128 + SIGTERM, r->exit_status);
}

}  // namespace
}  // namespace skrib::platform
