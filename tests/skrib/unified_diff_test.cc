#include "skrib/unified_diff.h"

#include <gtest/gtest.h>

namespace skrib::cli {
namespace {

TEST(UnifiedDiffTest, HunksWithThreeLinesOfContext) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  struct Case {
    std::string name, a, b, want;
  };
  const std::vector<Case> cases = {
      {"same", "a\nb\n", "a\nb\n", ""},
      {"one line changed", ten, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
       "--- A\n+++ B\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"added at the end", "a\n", "a\nb\n", "--- A\n+++ B\n@@ -1 +1,2 @@\n a\n+b\n"},
      {"into an empty text", "", "a\n", "--- A\n+++ B\n@@ -0,0 +1 @@\n+a\n"},
      {"all removed", "a\nb\n", "", "--- A\n+++ B\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
      // Six unchanged lines between two changes: one hunk; seven: two.
      {"close changes share a hunk", "x\n1\n2\n3\n4\n5\n6\ny\n", "X\n1\n2\n3\n4\n5\n6\nY\n",
       "--- A\n+++ B\n@@ -1,8 +1,8 @@\n-x\n+X\n 1\n 2\n 3\n 4\n 5\n 6\n-y\n+Y\n"},
      {"distant changes make two hunks", "x\n1\n2\n3\n4\n5\n6\n7\ny\n", "X\n1\n2\n3\n4\n5\n6\n7\nY\n",
       "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-x\n+X\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-y\n+Y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, unifiedDiff(c.a, c.b, "A", "B", false));
  }
}

TEST(UnifiedDiffTest, ColourMarksEachKindOfLine) {
  EXPECT_EQ("\x1b[1m--- A\n+++ B\x1b[0m\n\x1b[36m@@ -1,2 +1,2 @@\x1b[0m\n k\n\x1b[31m-a\x1b[0m\n\x1b[32m+b\x1b[0m\n",
            unifiedDiff("k\na\n", "k\nb\n", "A", "B", true));
}

}  // namespace
}  // namespace skrib::cli
