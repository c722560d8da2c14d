// The engine's guards for what a Doc may do to a file: a pass that would
// take most of the file away, and a read that names an earlier revision.
#include <gtest/gtest.h>

#include "syncengine/mass_removal.h"
#include "syncengine/revisions.h"

namespace skrib::syncengine {
namespace {

TEST(RemovesMostTest, AllOfTheFileOrMoreThanHalfItsBlocks) {
  const std::string four = "# Title\n\nOne.\n\nTwo.\n\nThree.\n";
  struct Case {
    std::string name, local, next;
    bool want;
  } cases[] = {
      {"the Doc cleared", four, "", true},
      {"the Doc left blank lines", four, "\n\n", true},
      {"three of four blocks gone", four, "# Title\n", true},
      {"three of four replaced by one", four, "# Title\n\nAll new.\n", true},
      {"two of four gone", four, "# Title\n\nOne.\n", false},
      {"every block edited, none gone", four, "# Title!\n\nOne!\n\nTwo!\n\nThree!\n", false},
      {"a one-block file edited", "Only.\n", "Only, edited.\n", false},
      {"a blank file", "\n", "", false},
      {"a file that grows", "One.\n", "One.\n\nTwo.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, removesMost(c.local, c.next));
  }
  EXPECT_EQ("the Doc lost most of its text; the file's earlier text is in notes.md.bak",
            lostMostDetail("/home/u/notes.md"));
}

TEST(RevisionsTest, AReadNamingARevisionSeenBeforeTheLastIsStale) {
  state::Snapshot prior;
  prior.DocRevisionID = "r3";
  prior.EarlierRevisions = {"r2", "r1"};
  EXPECT_FALSE(isStaleRead(prior, "r3"));
  EXPECT_FALSE(isStaleRead(prior, "r4"));
  EXPECT_FALSE(isStaleRead(prior, ""));
  EXPECT_TRUE(isStaleRead(prior, "r2"));
  EXPECT_TRUE(isStaleRead(prior, "r1"));

  // A read of r4, then a push that left the Doc at r5.
  EXPECT_EQ((std::vector<std::string>{"r4", "r3", "r2", "r1"}), revisionsBefore(prior, "r4", "r5"));
  // Nothing changed: the read revision is the last one.
  EXPECT_EQ((std::vector<std::string>{"r2", "r1"}), revisionsBefore(prior, "r3", "r3"));
  // No repeats, and the list is capped.
  prior.EarlierRevisions.clear();
  for (size_t i = 0; i < 2 * state::kMaxEarlierRevisions; ++i) prior.EarlierRevisions.push_back("e" + std::to_string(i));
  auto capped = revisionsBefore(prior, "e0", "new");
  ASSERT_EQ(state::kMaxEarlierRevisions, capped.size());
  EXPECT_EQ("e0", capped[0]);
  EXPECT_EQ("r3", capped[1]);
  EXPECT_EQ("e1", capped[2]);
}

}  // namespace
}  // namespace skrib::syncengine
