#include "base/bounded_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "testutil/temp_dir.h"

namespace skrib {
namespace {

// Whatever stands at the path, the read ends at once: a FIFO without a
// writer and a device that never ends are refused before a byte is read,
// and a file past the cap is refused, not held.
TEST(ReadRegularFileTest, ReadsOnlyRegularFilesWithinTheCap) {
  testutil::TempDir dir;
  const std::string fifo = dir.path() + "/fifo.md";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  ASSERT_TRUE(WriteFileAtomic(dir.path() + "/small.md", "hello\n"));
  ASSERT_TRUE(WriteFileAtomic(dir.path() + "/full.md", std::string(16, 'x')));
  ASSERT_TRUE(WriteFileAtomic(dir.path() + "/over.md", std::string(17, 'x')));
  ASSERT_EQ(0, symlink("/dev/zero", (dir.path() + "/zero.md").c_str()));
  struct Case {
    std::string name;
    std::string want;        // the bytes read, or the error's text after the path
    const Error* identity;   // the error's identity; null: read
  } cases[] = {
      {"small.md", "hello\n", nullptr},
      {"full.md", std::string(16, 'x'), nullptr},
      {"over.md", " holds 17 bytes, more than the 16 bytes allowed", &ErrFileTooLarge},
      {"fifo.md", " is a FIFO, not a regular file", &ErrNotRegularFile},
      {"zero.md", " is a character device, not a regular file", &ErrNotRegularFile},
      {".", " is a folder, not a regular file", &ErrNotRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    auto got = ReadRegularFile(path, 16);
    if (!c.identity) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(c.want, *got);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(path + c.want, got.error().message());
    EXPECT_TRUE(got.error().Is(*c.identity));
  }
  auto missing = ReadRegularFile(dir.path() + "/none.md", 16);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(IsNotExist(missing.error()));
}

}  // namespace
}  // namespace skrib
