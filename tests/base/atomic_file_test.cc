/*
 * Exercises atomic file replacement and its helpers on real files in temporary folders. Most tests
 * write a file, replace it, then compare content, mode and the number of folder entries, which
 * shows whether a temporary file stayed behind. A process-wide hook, called between writing the
 * temporary file and renaming it, lets tests look at that moment or make it fail; it has to be
 * cleared after use.
 */
#include "base/atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testutil/temp_dir.h"
#include "testutil/file_mode.h"

namespace skrib {
namespace {

using testutil::ModeOf;

// Hidden names count too, which matters because the temporary files start with a dot; only the
// folder's own "." and ".." are left out.
int EntryCount(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  closedir(d);
  return n;
}

// Without keep_existing_mode the second write sets its own mode: 0600 becomes 0644. The single
// entry at the end shows that both temporary files are gone.
TEST(AtomicFileTest, WritesWithModeAndReplaces) {
  testutil::TempDir dir;
  std::string path = dir.path() + "/f.json";
  ASSERT_TRUE(WriteFileAtomic(path, "one", {.mode = 0600}).has_value());
  EXPECT_EQ("one", *ReadFile(path));
  EXPECT_EQ(0600u, ModeOf(path));
  ASSERT_TRUE(WriteFileAtomic(path, "two", {.mode = 0644}).has_value());
  EXPECT_EQ("two", *ReadFile(path));
  EXPECT_EQ(0644u, ModeOf(path));
  EXPECT_EQ(1, EntryCount(dir.path()));
}

// The mode passed in gives way to the one on disk: the file stays 0640 although the second write
// names 0644.
TEST(AtomicFileTest, KeepsExistingModeWhenAsked) {
  testutil::TempDir dir;
  std::string path = dir.path() + "/notes.md";
  ASSERT_TRUE(WriteFileAtomic(path, "a", {.mode = 0640}).has_value());
  ASSERT_TRUE(WriteFileAtomic(path, "b", {.mode = 0644, .keep_existing_mode = true}).has_value());
  EXPECT_EQ(0640u, ModeOf(path));
}

TEST(AtomicFileTest, ReplacesTheFileBehindASymlink) {
  testutil::TempDir dir;
  std::string real = dir.path() + "/real.md";
  std::string link = dir.path() + "/link.md";
  ASSERT_TRUE(WriteFileAtomic(real, "a", {.mode = 0644}).has_value());
  // The target is relative, so it resolves against the folder of the link, not the working
  // directory of the test.
  ASSERT_EQ(0, symlink("real.md", link.c_str()));
  ASSERT_TRUE(WriteFileAtomic(link, "b", {.mode = 0644}).has_value());
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether the rename had
  // replaced the link with a plain file.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("b", *ReadFile(real));
}

TEST(AtomicFileTest, FailureBeforeRenameLeavesOldContentAndNoTemp) {
  testutil::TempDir dir;
  std::string path = dir.path() + "/credentials.json";
  ASSERT_TRUE(WriteFileAtomic(path, "old", {}).has_value());
  std::string seen_temp;
  // An error from the hook stops the write just before the rename. The writer then still has to
  // remove its temporary file and pass the hook's error on unchanged.
  testing::SetAtomicWriteHook([&](const std::string& temp) -> Result<void> {
    seen_temp = temp;
    EXPECT_EQ("new", *ReadFile(temp));  // the new bytes are complete at this point
    return Fail("killed");
  });
  auto r = WriteFileAtomic(path, "new", {});
  // Cleared before the assertions, since a failed ASSERT returns at once and would leave later
  // writes calling a lambda whose captures are gone.
  testing::SetAtomicWriteHook(nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("killed", r.error().message());
  EXPECT_EQ("old", *ReadFile(path));
  EXPECT_NE("", seen_temp);
  EXPECT_EQ(1, EntryCount(dir.path()));
}

// Bytes made while they are written land whole or not at all: the file is
// replaced only once its maker has given every piece.
TEST(AtomicFileTest, WritesWhatItsMakerGives) {
  testutil::TempDir dir;
  const std::string path = dir.path() + "/s.json";
  ASSERT_TRUE(WriteFileAtomic(path, "old", {}).has_value());
  struct Case {
    const char* name;
    // With 2, the maker gives "one" and " two" and fails in place of " three"; with 0 it fails
    // before giving anything.
    int failAfter;  // pieces given before the maker fails; -1: never
  } cases[] = {
      {"every piece given", -1},
      {"the maker fails part-way", 2},
      {"the maker fails at once", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen_at_rename;
    testing::SetAtomicWriteHook([&](const std::string& temp) -> Result<void> {
      seen_at_rename = *ReadFile(temp);
      return Ok();
    });
    auto r = WriteFileAtomicFrom(
        path,
        [&](const WriteSink& sink) -> Result<void> {
          const std::string_view pieces[] = {"one", " two", " three"};
          for (int i = 0; i < 3; ++i) {
            if (i == c.failAfter) return Fail("made badly");
            // A failed sink ends the maker at once, and its error becomes the maker's own result.
            if (auto w = sink(pieces[i]); !w) return w;
          }
          return Ok();
        },
        {.mode = 0640});
    testing::SetAtomicWriteHook(nullptr);
    if (c.failAfter < 0) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ("one two three", seen_at_rename);  // synced whole before the rename
      EXPECT_EQ("one two three", *ReadFile(path));
      EXPECT_EQ(0640u, ModeOf(path));
      // The cases share one path, and the failing ones expect to find "old" there, so the
      // successful case puts it back.
      ASSERT_TRUE(WriteFileAtomic(path, "old", {}).has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ("made badly", r.error().message());
      EXPECT_EQ("", seen_at_rename);  // never reached
      EXPECT_EQ("old", *ReadFile(path));
    }
    EXPECT_EQ(1, EntryCount(dir.path()));
  }
}

// The message gives the operation, the path and the system's text. IsNotExist holds for the failed
// open and not for an unrelated error.
TEST(AtomicFileTest, ErrorsNameTheOperation) {
  auto r = ReadFile("/nonexistent-skrib/x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("open /nonexistent-skrib/x: No such file or directory", r.error().message());
  EXPECT_TRUE(IsNotExist(r.error()));
  auto w = WriteFileAtomic("/nonexistent-skrib/x", "a", {});
  ASSERT_FALSE(w.has_value());
  EXPECT_FALSE(IsNotExist(Error("other")));
}

// The mode applies to the parents made on the way as well as to the last folder, and a second call
// on an existing path succeeds.
TEST(AtomicFileTest, MakeDirsCreatesParentsWithMode) {
  testutil::TempDir dir;
  std::string deep = dir.path() + "/a/b/c";
  ASSERT_TRUE(MakeDirs(deep, 0700).has_value());
  EXPECT_EQ(0700u, ModeOf(dir.path() + "/a"));
  EXPECT_EQ(0700u, ModeOf(deep));
  ASSERT_TRUE(MakeDirs(deep, 0700).has_value());
}

// A name is taken only if it is a dot, the file's name, ".tmp-" and exactly six characters. The
// others each miss one point: three or seven characters, another file's name, no leading dot, or
// ".bak" in between.
TEST(AtomicFileTest, RemoveStaleTempsTakesOnlyTheTempFilesOfThatFile) {
  testutil::TempDir dir;
  const std::string path = dir.path() + "/notes.md";
  ASSERT_TRUE(WriteFileAtomic(path, "kept", {.mode = 0644}).has_value());
  const std::string stale[] = {"/.notes.md.tmp-a1B2c3", "/.notes.md.tmp-XXXXXX"};
  const std::string others[] = {"/.notes.md.tmp-abc", "/.notes.md.tmp-abcdefg", "/.other.md.tmp-a1B2c3",
                                "/notes.md.tmp-a1B2c3", "/.notes.md.bak.tmp-a1B2c3"};
  for (const auto& name : stale) ASSERT_TRUE(WriteFileAtomic(dir.path() + name, "torn").has_value());
  for (const auto& name : others) ASSERT_TRUE(WriteFileAtomic(dir.path() + name, "not ours").has_value());
  // "folder" has six letters, so the name fits the pattern and only its being a directory spares
  // it.
  ASSERT_EQ(0, mkdir((dir.path() + "/.notes.md.tmp-folder").c_str(), 0700));
  // Through a link, the temporary files lie beside the file it points to.
  ASSERT_EQ(0, symlink(path.c_str(), (dir.path() + "/link.md").c_str()));

  // Both stale files go in the first call, so the second, by the direct path, finds none.
  EXPECT_EQ(2u, RemoveStaleTemps(dir.path() + "/link.md"));
  EXPECT_EQ(0u, RemoveStaleTemps(path));
  EXPECT_EQ("kept", *ReadFile(path));
  for (const auto& name : others) EXPECT_EQ("not ours", *ReadFile(dir.path() + name)) << name;
  // What remains is notes.md, the link, the five other files and the folder: 8 entries.
  EXPECT_EQ(1 + 1 + 5 + 1, EntryCount(dir.path()));
  // A folder that does not exist counts as nothing to remove.
  EXPECT_EQ(0u, RemoveStaleTemps(dir.path() + "/missing/x.md"));
}

}  // namespace
}  // namespace skrib
