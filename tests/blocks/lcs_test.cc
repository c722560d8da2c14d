#include "blocks/lcs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace skrib::blocks {
namespace {

// The pairing walk over the whole (n+1)x(m+1) table, kept as plain as its
// definition: the reference the banded version must match exactly.
struct FullTable {
  std::vector<std::vector<int>> L;
  std::vector<int> anchors;
};

FullTable oracle(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const size_t n = a.size(), m = b.size();
  FullTable t;
  t.L.assign(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      t.L[i][j] = a[i] == b[j] ? t.L[i + 1][j + 1] + 1 : std::max(t.L[i + 1][j], t.L[i][j + 1]);
    }
  }
  t.anchors.assign(n, -1);
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      t.anchors[i] = static_cast<int>(j);
      ++i, ++j;
    } else if (t.L[i][j + 1] > t.L[i + 1][j]) {
      ++j;
    } else {
      ++i;
    }
  }
  return t;
}

std::vector<Block> blocksOf(const std::vector<int32_t>& symbols) {
  std::vector<Block> out;
  for (int32_t s : symbols) out.push_back(Block{"id" + std::to_string(s), "text"});
  return out;
}

std::string show(const std::vector<int32_t>& v) {
  std::string s;
  for (int32_t x : v) s += std::to_string(x) + " ";
  return s;
}

// A side made from the base by random block edits: insertions, deletions,
// replacements and moves.
std::vector<int32_t> edited(std::vector<int32_t> v, int edits, int alphabet, std::mt19937& rng) {
  auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(rng); };
  auto symbol = [&] { return static_cast<int32_t>(pick(alphabet - 1)); };
  for (int e = 0; e < edits; ++e) {
    switch (pick(3)) {
      case 0:
        v.insert(v.begin() + pick(v.size()), symbol());
        break;
      case 1:
        if (!v.empty()) v.erase(v.begin() + pick(v.size() - 1));
        break;
      case 2:
        if (!v.empty()) v[pick(v.size() - 1)] = symbol();
        break;
      case 3:
        if (v.size() > 1) {
          size_t from = pick(v.size() - 1);
          int32_t x = v[from];
          v.erase(v.begin() + from);
          v.insert(v.begin() + pick(v.size()), x);
        }
        break;
    }
  }
  return v;
}

std::vector<int32_t> randomSequence(size_t n, int alphabet, std::mt19937& rng) {
  std::vector<int32_t> v(n);
  for (auto& x : v) x = std::uniform_int_distribution<int32_t>(0, alphabet - 1)(rng);
  return v;
}

TEST(LcsAnchorsTest, PairingRules) {
  struct Case {
    const char* name;
    std::vector<int32_t> base, side;
    std::vector<int> want;
  } cases[] = {
      {"empty base", {}, {1, 2}, {}},
      {"empty side", {1, 2}, {}, {-1, -1}},
      {"equal lists pair in order", {1, 2, 3}, {1, 2, 3}, {0, 1, 2}},
      {"two equal base blocks, one on the side: the first pairs", {1, 1}, {1}, {0, -1}},
      {"one base block, two equal on the side: the earliest pairs", {1}, {1, 1}, {0}},
      {"ties skip the base block first", {1, 2}, {2, 1}, {-1, 0}},
      {"a swap keeps the later block", {1, 2, 3}, {2, 1, 3}, {-1, 0, 2}},
      {"insertions are stepped over", {1, 2}, {5, 1, 6, 2, 7}, {1, 3}},
      {"a common suffix need not pair with its own copy", {9, 1}, {1, 8, 1}, {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = blocksOf(c.base);
    auto side = blocksOf(c.side);
    EXPECT_EQ(c.want, Anchors(base, side));
    EXPECT_EQ(c.want, oracle(c.base, c.side).anchors);
  }
}

TEST(LcsAnchorsTest, ComparesIdentifiersNotTexts) {
  std::vector<Block> base = {{"aaa", "same text"}, {"bbb", "x"}};
  std::vector<Block> side = {{"ccc", "same text"}, {"bbb", "y"}};
  EXPECT_EQ((std::vector<int>{-1, 1}), Anchors(base, side));
}

// Every form of the walk against the full table: the dispatcher, the band at
// the exact distance and at a looser bound, the band over the whole table,
// and the bit-parallel table.
std::string checkWalks(const std::vector<int32_t>& base, const std::vector<int32_t>& side) {
  const auto table = oracle(base, side);
  const int distance = static_cast<int>(base.size() + side.size()) - 2 * table.L[0][0];
  const struct {
    const char* name;
    std::vector<int> got;
  } walks[] = {
      {"anchorsOf", detail::anchorsOf(base, side)},
      {"band at the distance", detail::bandedWalk(base, side, distance)},
      {"band at a looser bound", detail::bandedWalk(base, side, distance + 3)},
      {"band over the whole table", detail::bandedWalk(base, side, -1)},
      {"bit-parallel", detail::bitParallelWalk(base, side)},
  };
  for (const auto& w : walks) {
    if (w.got != table.anchors) {
      return std::string(w.name) + " differs\nbase: " + show(base) + "\nside: " + show(side);
    }
  }
  return "";
}

// Random inputs. Small alphabets give many equal blocks and so many ties;
// the mixes cover nearly equal lists (narrow band), unrelated ones, and
// lengths around the 64-bit word edges.
TEST(LcsAnchorsTest, EveryWalkMatchesFullTableOnRandomInputs) {
  struct Mix {
    const char* name;
    size_t minLen, maxLen;
    int alphabet;
    int maxEdits;  // -1: the side is an unrelated random list
    int rounds;
  } mixes[] = {
      {"tiny, two symbols", 0, 8, 2, 4, 3000},
      {"small, three symbols", 0, 30, 3, 8, 2000},
      {"small, many symbols", 0, 40, 50, 6, 1000},
      {"word edges", 62, 130, 3, 6, 300},
      {"few edits on longer lists", 50, 300, 4, 5, 200},
      {"few edits, mostly distinct blocks", 100, 400, 1000, 10, 100},
      {"unrelated lists", 0, 60, 3, -1, 1000},
      {"unrelated, mostly distinct blocks", 150, 300, 400, -1, 20},
  };
  std::mt19937 rng(20240607);
  for (const auto& mix : mixes) {
    SCOPED_TRACE(mix.name);
    for (int r = 0; r < mix.rounds; ++r) {
      auto base = randomSequence(std::uniform_int_distribution<size_t>(mix.minLen, mix.maxLen)(rng),
                                 mix.alphabet, rng);
      std::vector<int32_t> side;
      if (mix.maxEdits < 0) {
        side = randomSequence(std::uniform_int_distribution<size_t>(mix.minLen, mix.maxLen)(rng),
                              mix.alphabet, rng);
      } else {
        int edits = std::uniform_int_distribution<int>(0, mix.maxEdits)(rng);
        side = edited(base, edits, mix.alphabet, rng);
      }
      // The two lists play different parts; check both directions.
      std::string failure = checkWalks(base, side);
      if (failure.empty()) failure = checkWalks(side, base);
      if (!failure.empty()) {
        ADD_FAILURE() << "round " << r << ": " << failure;
        break;
      }
    }
  }
}

TEST(LcsAnchorsTest, LopsidedLengthsMatchFullTable) {
  std::mt19937 rng(7);
  for (auto [n, m] : {std::pair<size_t, size_t>{500, 3}, {3, 500}, {400, 0}, {1, 400}}) {
    SCOPED_TRACE(std::to_string(n) + "x" + std::to_string(m));
    EXPECT_EQ("", checkWalks(randomSequence(n, 3, rng), randomSequence(m, 3, rng)));
  }
}

// A long list with scattered edits over a four-symbol alphabet: the band is
// narrow next to the table, and ties are everywhere.
TEST(LcsAnchorsTest, LongListWithScatteredEditsMatchesFullTable) {
  std::mt19937 rng(99);
  auto base = randomSequence(2500, 4, rng);
  EXPECT_EQ("", checkWalks(base, edited(base, 40, 4, rng)));
}

TEST(EditDistanceTest, MatchesFullTableAndHonoursTheLimit) {
  std::mt19937 rng(3);
  for (int r = 0; r < 500; ++r) {
    auto a = randomSequence(std::uniform_int_distribution<size_t>(0, 40)(rng), 3, rng);
    auto b = r % 2 ? edited(a, 5, 3, rng) : randomSequence(a.size(), 3, rng);
    const int want = static_cast<int>(a.size() + b.size()) - 2 * oracle(a, b).L[0][0];
    ASSERT_EQ(want, detail::editDistance(a, b, 1000)) << show(a) << "| " << show(b);
    ASSERT_EQ(want, detail::editDistance(a, b, want));
    if (want > 0) {
      ASSERT_EQ(-1, detail::editDistance(a, b, want - 1));
    }
  }
}

}  // namespace
}  // namespace skrib::blocks
