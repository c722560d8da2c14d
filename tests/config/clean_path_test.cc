#include "config/clean_path.h"

#include <gtest/gtest.h>

namespace skrib::config {
namespace {

TEST(CleanPathTest, Table) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"/tmp/x/", "/tmp/x"},
      {"/tmp//x///skrib", "/tmp/x/skrib"},
      {"/tmp/./x/.", "/tmp/x"},
      {"./a", "a"},
      {".", "."},
      {"/tmp/x/../y", "/tmp/y"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../a/b/../c", "../../a/c"},
      {"a/b/../../..", ".."},
      {"...", "..."},
      {"a/..b/.c", "a/..b/.c"},
      {"Application Support/skrib", "Application Support/skrib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.want, CleanPath(c.in));
  }
}

}  // namespace
}  // namespace skrib::config
