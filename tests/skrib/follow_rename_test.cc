#include "skrib/follow_rename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

// What is left in the folder after a.md, once seen, goes through each
// change: the new name when it reads as the same file renamed.
TEST(FollowRenameTest, FindsTheSameFileUnderANewNameInItsFolder) {
  struct Case {
    std::string name;
    std::function<void(const std::string& dir)> change;
    std::optional<std::string> want;  // a name in the folder
  };
  auto move = [](const std::string& dir, const std::string& from, const std::string& to) {
    ASSERT_EQ(0, std::rename((dir + "/" + from).c_str(), (dir + "/" + to).c_str()));
  };
  const std::vector<Case> cases = {
      {"renamed", [&](const std::string& d) { move(d, "a.md", "b.md"); }, "b.md"},
      {"untouched", [](const std::string&) {}, std::nullopt},
      // An editor's save: the old name is back, as another file.
      {"renamed away and written again",
       [&](const std::string& d) {
         move(d, "a.md", "a-old.md");
         std::ofstream(d + "/a.md") << "new\n";
       },
       std::nullopt},
      // An editor's backup or swap name is never the file's new name.
      {"another extension", [&](const std::string& d) { move(d, "a.md", "a.md~"); }, std::nullopt},
      {"into a subfolder",
       [&](const std::string& d) {
         std::filesystem::create_directory(d + "/sub");
         move(d, "a.md", "sub/a.md");
       },
       std::nullopt},
      // The new file may take the deleted one's number.
      {"deleted, another file written", [](const std::string& d) {
         std::filesystem::remove(d + "/a.md");
         std::ofstream(d + "/c.md") << "text\n";
       },
       std::nullopt},
      // A symbolic link to the file is not the file moved.
      {"replaced by a link to it elsewhere",
       [&](const std::string& d) {
         std::filesystem::create_directory(d + "/sub");
         move(d, "a.md", "sub/a.md");
         std::filesystem::create_symlink(d + "/sub/a.md", d + "/b.md");
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string a = dir.path() + "/a.md";
    std::ofstream(a) << "text\n";
    std::ofstream(dir.path() + "/other.md") << "text\n";
    const std::optional<fileID> id = regularFileID(a);
    ASSERT_TRUE(id);
    c.change(dir.path());
    std::optional<std::string> want;
    if (c.want) want = dir.path() + "/" + *c.want;
    EXPECT_EQ(want, renamedWithinFolder(a, *id));
  }
}

TEST(FollowRenameTest, OnlyARegularFileHasAnIdentity) {
  testutil::TempDir dir;
  const std::string file = dir.path() + "/a.md", link = dir.path() + "/l.md";
  std::ofstream(file) << "text\n";
  std::filesystem::create_symlink(file, link);
  EXPECT_TRUE(regularFileID(file));
  EXPECT_FALSE(regularFileID(link));
  EXPECT_FALSE(regularFileID(dir.path()));
  EXPECT_FALSE(regularFileID(dir.path() + "/none.md"));
}

}  // namespace
}  // namespace skrib::cli
