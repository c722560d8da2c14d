#include "syncengine/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace skrib::syncengine {
namespace {

using blocks::Block;
using blocks::hashID;

// A canonical text made of one-line blocks.
std::string text(const std::vector<std::string>& blocks) {
  std::string out;
  for (const auto& b : blocks) out += (out.empty() ? "" : "\n\n") + b;
  return out.empty() ? out : out + "\n";
}

// The conflict list expected when these Doc block texts win.
std::vector<std::string> idsOf(const std::vector<std::string>& texts) {
  std::vector<std::string> ids;
  for (const auto& t : texts) ids.push_back(hashID(t));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

TEST(MergeTest, Cases) {
  struct Case {
    const char* name;
    std::vector<std::string> base, local, doc, want, conflicts;
  } cases[] = {
      {"unchanged", {"P", "X", "S"}, {"P", "X", "S"}, {"P", "X", "S"}, {"P", "X", "S"}, {}},
      {"local edit", {"P", "X", "S"}, {"P", "X1", "S"}, {"P", "X", "S"}, {"P", "X1", "S"}, {}},
      {"doc edit", {"P", "X", "S"}, {"P", "X", "S"}, {"P", "X2", "S"}, {"P", "X2", "S"}, {}},
      {"both edit differently: doc wins",
       {"P", "X", "S"}, {"P", "X1", "S"}, {"P", "X2", "S"}, {"P", "X2", "S"}, {"X2"}},
      {"both make the same edit", {"P", "X", "S"}, {"P", "X1", "S"}, {"P", "X1", "S"},
       {"P", "X1", "S"}, {}},
      {"local delete", {"P", "X", "S"}, {"P", "S"}, {"P", "X", "S"}, {"P", "S"}, {}},
      {"doc delete", {"P", "X", "S"}, {"P", "X", "S"}, {"P", "S"}, {"P", "S"}, {}},
      {"both delete", {"P", "X", "S"}, {"P", "S"}, {"P", "S"}, {"P", "S"}, {}},
      {"local edit beats doc delete", {"P", "X", "S"}, {"P", "X1", "S"}, {"P", "S"},
       {"P", "X1", "S"}, {}},
      {"doc edit beats local delete", {"P", "X", "S"}, {"P", "S"}, {"P", "X2", "S"},
       {"P", "X2", "S"}, {}},
      {"local insert", {"P", "X", "S"}, {"P", "X", "N", "S"}, {"P", "X", "S"},
       {"P", "X", "N", "S"}, {}},
      {"both insert the same block", {"P", "X", "S"}, {"P", "X", "N", "S"},
       {"P", "X", "N", "S"}, {"P", "X", "N", "S"}, {}},
      {"both insert in the same gap: doc wins", {"P", "X", "S"}, {"P", "X", "N", "S"},
       {"P", "X", "M", "S"}, {"P", "X", "M", "S"}, {"M"}},
      {"local append and doc edit share a gap: local run lost", {"P", "X"}, {"P", "X", "N"},
       {"P", "X2"}, {"P", "X2"}, {"X2"}},
      {"edits in neighbouring blocks both kept", {"P", "X", "Y", "S"}, {"P", "X1", "Y", "S"},
       {"P", "X", "Y2", "S"}, {"P", "X1", "Y2", "S"}, {}},
      {"local reorder", {"A", "B", "C"}, {"B", "A", "C"}, {"A", "B", "C"}, {"B", "A", "C"}, {}},
      {"doc reorder", {"A", "B", "C"}, {"A", "B", "C"}, {"C", "A", "B"}, {"C", "A", "B"}, {}},
      {"empty base, different sides: every doc block conflicts", {}, {"L1", "L2"},
       {"D1", "D2"}, {"D1", "D2"}, {"D1", "D2"}},
      {"empty base, equal sides", {}, {"A", "B"}, {"A", "B"}, {"A", "B"}, {}},
      {"everything deleted on both sides", {"A", "B"}, {}, {}, {}, {}},
      {"repeated winning block listed once", {"P"}, {"P", "L"}, {"P", "M", "Z", "M"},
       {"P", "M", "Z", "M"}, {"M", "Z"}},
      {"conflicts of several gaps gathered and sorted", {"A", "B", "C"},
       {"A", "L1", "B", "L2", "C"}, {"A", "aa", "B", "zz", "C"},
       {"A", "aa", "B", "zz", "C"}, {"aa", "zz"}},
      {"two equal base blocks, one deleted locally", {"A", "A", "B"}, {"A", "B"},
       {"A", "A", "B"}, {"A", "B"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = merge(text(c.base), text(c.local), text(c.doc));
    EXPECT_EQ(text(c.want), got.merged);
    EXPECT_EQ(idsOf(c.conflicts), got.conflicts);
  }
}

TEST(MergeTest, EqualTextsComeBackInRenderedForm) {
  const std::string messy = "\n# Title\n\n\n\npara one\nline two\n   \n```\ncode\n\nmore\n```";
  auto got = merge(messy, messy, messy);
  EXPECT_EQ("# Title\n\npara one\nline two\n\n```\ncode\n\nmore\n```\n", got.merged);
  EXPECT_TRUE(got.conflicts.empty());
}

TEST(MergeTest, EverythingDeletedGivesTheEmptyText) {
  EXPECT_EQ("", merge("a\n\nb\n", "", "\n\n").merged);
}

// Edits that stand at least one untouched block apart on the two sides all
// survive the merge, without conflicts.
TEST(MergeTest, KeepsBothSidesSeparateEdits) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const int n = std::uniform_int_distribution<int>(1, 30)(rng);
    std::vector<std::string> base;
    for (int i = 0; i < n; ++i) base.push_back("b" + std::to_string(i));
    // owner[i]: which side edits base block i (0 none, 1 local, 2 doc);
    // blocks edited by different sides are at least two apart.
    std::vector<int> owner(n, 0);
    for (int i = 0; i < n; ++i) {
      int side = std::uniform_int_distribution<int>(0, 2)(rng);
      bool clash = i > 0 && owner[i - 1] != 0 && owner[i - 1] != side;
      if (side != 0 && !clash) owner[i] = side;
    }
    std::vector<std::string> local, doc, want;
    for (int i = 0; i < n; ++i) {
      const std::string& b = base[i];
      const std::string fresh = "new" + std::to_string(round) + "_" + std::to_string(i);
      std::vector<std::string> replacement = {b};
      if (owner[i] != 0) {
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
          case 0: replacement = {fresh}; break;     // edit
          case 1: replacement = {}; break;          // delete
          case 2: replacement = {fresh, b}; break;  // insert before
        }
      }
      auto& edited = owner[i] == 2 ? doc : local;
      auto& untouched = owner[i] == 2 ? local : doc;
      edited.insert(edited.end(), replacement.begin(), replacement.end());
      untouched.push_back(b);
      want.insert(want.end(), replacement.begin(), replacement.end());
    }
    auto got = merge(text(base), text(local), text(doc));
    ASSERT_EQ(text(want), got.merged) << "round " << round;
    ASSERT_TRUE(got.conflicts.empty()) << "round " << round;
  }
}

TEST(MergeHelpersTest, SameBlocksComparesIdentifiersOnly) {
  std::vector<Block> a = {{"id1", "x"}, {"id2", "y"}};
  std::vector<Block> b = {{"id1", "other"}, {"id2", "texts"}};
  std::vector<Block> c = {{"id1", "x"}};
  std::vector<Block> d = {{"id2", "y"}, {"id1", "x"}};
  EXPECT_TRUE(sameBlocks(a, b));
  EXPECT_FALSE(sameBlocks(a, c));
  EXPECT_FALSE(sameBlocks(a, d));
  EXPECT_TRUE(sameBlocks({}, {}));
}

TEST(MergeHelpersTest, DedupeKeepsFirstOccurrencesInOrder) {
  EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), dedupe({"b", "a", "b", "c", "a"}));
  EXPECT_EQ(std::vector<std::string>{}, dedupe({}));
}

TEST(MergeHelpersTest, RenderBlocks) {
  EXPECT_EQ("", renderBlocks({}));
  std::vector<Block> blocks = {{"1", "a\nb"}, {"2", "c"}};
  EXPECT_EQ("a\nb\n\nc\n", renderBlocks(blocks));
}

}  // namespace
}  // namespace skrib::syncengine
