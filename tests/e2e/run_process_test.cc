// The process runner the end-to-end tests stand on, checked against small
// system programs.
#include "testutil/run_process.h"

#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>

#include "testutil/temp_dir.h"

namespace skrib::testutil {
namespace {

using std::chrono::milliseconds;

TEST(RunProcessTest, PassesStdinAndCapturesBothStreams) {
  auto r = RunBinary("/bin/sh", {.args = {"-c", "cat; echo oops >&2; exit 3"}, .stdin_data = "in\nput"});
  EXPECT_EQ(3, r.exit_status);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ("in\nput", r.out);
  EXPECT_EQ("oops\n", r.err);
}

TEST(RunProcessTest, SetsAndRemovesEnvironmentAndWorkingFolder) {
  TempDir dir;
  setenv("SKRIB_RUNPROCESS_GONE", "x", 1);
  auto r = RunBinary("/bin/sh", {.args = {"-c", "echo \"$A|${SKRIB_RUNPROCESS_GONE-unset}|$(pwd -P)\""},
                                 .env = {{"A", "1"}, {"SKRIB_RUNPROCESS_GONE", std::nullopt}},
                                 .cwd = dir.path()});
  unsetenv("SKRIB_RUNPROCESS_GONE");
  char real[PATH_MAX];
  ASSERT_NE(nullptr, realpath(dir.path().c_str(), real));
  EXPECT_EQ("1|unset|" + std::string(real) + "\n", r.out);
}

TEST(RunProcessTest, KillsAChildPastItsTimeLimit) {
  auto r = RunBinary("/bin/sleep", {.args = {"30"}, .time_limit = milliseconds(200)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(128 + SIGKILL, r.exit_status);
}

TEST(RunProcessTest, ChildCanBeWatchedAndSignalled) {
  Child child("/bin/sh", {.args = {"-c", "trap 'echo stopping; exit 0' INT; echo ready; while :; do sleep 0.05; done"}});
  ASSERT_TRUE(child.WaitForOutput("ready\n", milliseconds(5000)));
  EXPECT_FALSE(child.WaitForOutput("never", milliseconds(50)));
  child.Signal(SIGINT);
  auto r = child.Wait(milliseconds(5000));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("ready\nstopping\n", r.out);
}

TEST(RunProcessTest, FailsToStartAMissingProgram) {
  EXPECT_THROW(RunBinary("/nonexistent/skrib"), std::runtime_error);
}

}  // namespace
}  // namespace skrib::testutil
