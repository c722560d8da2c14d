#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "base/atomic_file.h"
#include "syncengine/syncengine.h"
#include "testutil/temp_dir.h"

namespace skrib::syncengine {
namespace {

void writeInPlace(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The engine's write of "pulled\n", then whatever the user did, then the
// watcher's report: only the write itself, reported once, is the engine's.
TEST(OwnWrites, OnlyTheFileAsWrittenIsTheEnginesOwn) {
  struct Case {
    const char* name;
    bool landed;
    bool identityKnown;  // the report came after the write was told done
    std::function<void(const std::string& path)> after;
    bool want;
  };
  const std::vector<Case> cases = {
      {"the write itself", true, true, [](const std::string&) {}, true},
      {"reported before the write was told done", true, false, [](const std::string&) {}, true},
      {"saved over in place, same size", true, true, [](const std::string& p) { writeInPlace(p, "PULLED\n"); },
       false},
      {"saved over in place, other size", true, true, [](const std::string& p) { writeInPlace(p, "mine\n"); },
       false},
      {"the same bytes saved as a new file", true, true,
       [](const std::string& p) {
         writeInPlace(p + ".tmp", "pulled\n");
         std::rename((p + ".tmp").c_str(), p.c_str());
       },
       false},
      {"removed", true, true, [](const std::string& p) { std::remove(p.c_str()); }, false},
      {"the write failed", false, true, [](const std::string&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string path = dir.path() + "/a.md";
    writeInPlace(path, "before\n");
    OwnWrites writes;
    writes.Expect(path, "pulled\n");
    if (c.landed) {
      ASSERT_TRUE(WriteFileAtomic(path, "pulled\n", {.mode = 0644}).has_value());
    }
    if (c.identityKnown) writes.Done(path, c.landed);
    c.after(path);
    EXPECT_EQ(c.want, writes.Consume(path));
    // Taken once: a second report is a save of the user's.
    EXPECT_FALSE(writes.Consume(path));
  }
}

TEST(OwnWrites, KnowsNothingOfOtherPaths) {
  testutil::TempDir dir;
  const std::string a = dir.path() + "/a.md", b = dir.path() + "/b.md";
  OwnWrites writes;
  writes.Expect(a, "x\n");
  ASSERT_TRUE(WriteFileAtomic(a, "x\n", {.mode = 0644}).has_value());
  writes.Done(a, true);
  writeInPlace(b, "x\n");
  EXPECT_FALSE(writes.Consume(b));
  EXPECT_TRUE(writes.Consume(a));
}

}  // namespace
}  // namespace skrib::syncengine
