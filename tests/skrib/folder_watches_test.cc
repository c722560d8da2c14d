#include "skrib/folder_watches.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

// Watches what exists, as the kernel does, and remembers what it was asked.
class ExistingFolders : public platform::Watcher {
 public:
  Result<void> Add(const std::string& folder) override {
    added.push_back(folder);
    if (!std::filesystem::is_directory(folder)) return Fail("no such file or directory");
    return Ok();
  }
  int fd() const override { return -1; }
  platform::WatchItem Next() override { return {}; }
  void Close() override {}
  std::vector<std::string> added;
};

TEST(FolderWatchesTest, AFolderMadeAgainIsWatchedAgain) {
  testutil::TempDir dir;
  const std::string notes = dir.path() + "/notes", project = notes + "/project";
  std::filesystem::create_directories(project);
  ExistingFolders w;
  folderWatches watches(w);
  ASSERT_TRUE(watches.Add(project));
  EXPECT_FALSE(watches.AnyLost());

  // Removed with its parent: the nearest folder left is watched instead.
  std::filesystem::remove_all(notes);
  EXPECT_TRUE(watches.Handle({project, platform::kOpRemove}).empty());
  EXPECT_TRUE(watches.AnyLost());
  EXPECT_EQ((std::vector<std::string>{project, notes, dir.path()}), w.added);

  // The parent comes back first: watched, to see the folder's own return.
  std::filesystem::create_directories(notes);
  EXPECT_TRUE(watches.Handle({notes, platform::kOpCreate}).empty());
  EXPECT_EQ(notes, w.added.back());
  // Unrelated entries change nothing.
  EXPECT_TRUE(watches.Handle({notes + "/other", platform::kOpCreate}).empty());
  std::filesystem::create_directories(project);
  EXPECT_EQ(std::vector<std::string>{project}, watches.Handle({project, platform::kOpCreate}));
  EXPECT_FALSE(watches.AnyLost());

  // Moved away counts as lost too; Retry finds it without an event.
  std::filesystem::rename(project, dir.path() + "/moved");
  EXPECT_TRUE(watches.Handle({project, platform::kOpRename}).empty());
  EXPECT_TRUE(watches.Retry().empty());
  std::filesystem::create_directories(project);
  EXPECT_EQ(std::vector<std::string>{project}, watches.Retry());
  // Events for the files inside say nothing about the watches.
  EXPECT_TRUE(watches.Handle({project + "/a.md", platform::kOpRemove}).empty());
  EXPECT_FALSE(watches.AnyLost());
}

}  // namespace
}  // namespace skrib::cli
