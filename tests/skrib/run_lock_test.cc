#include "skrib/run_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

TEST(RunLockTest, OneHolderAtATimeNamedToTheNext) {
  testutil::TempDir dir;
  const std::string folder = dir.path() + "/skrib";
  {
    auto first = runLock::Take(folder);
    ASSERT_TRUE(first) << first.error().message();
    auto second = runLock::Take(folder);
    ASSERT_FALSE(second);
    EXPECT_NE(std::string::npos,
              second.error().message().find("already syncing this computer (process " + std::to_string(getpid()) + ")"))
        << second.error().message();
  }
  // Released with its holder.
  EXPECT_TRUE(runLock::Take(folder));
}

// What `skrib stop` asks: which process holds the lock now, if any. A file
// left by a run that has ended names no holder.
TEST(RunLockTest, TheHolderIsKnownOnlyWhileItHoldsTheLock) {
  testutil::TempDir dir;
  const std::string folder = dir.path() + "/skrib";
  EXPECT_EQ(std::nullopt, runLock::Holder(folder));  // no file yet
  {
    auto lock = runLock::Take(folder);
    ASSERT_TRUE(lock) << lock.error().message();
    EXPECT_EQ(std::optional<long>(getpid()), runLock::Holder(folder));
  }
  EXPECT_EQ(std::nullopt, runLock::Holder(folder));
}

}  // namespace
}  // namespace skrib::cli
