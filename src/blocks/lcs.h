// The longest-common-subsequence pairing of block lists, shared by the merge
// and the Doc edits, over block identifiers interned as small integers.
//
// The pairing is that of the walk over the full table
//
//   L[i][j] = base[i] == side[j] ? L[i+1][j+1] + 1 : max(L[i+1][j], L[i][j+1])
//
// (L of the suffixes base[i..] and side[j..]) that starts at (0, 0), pairs
// equal elements at once, advances j only when L[i][j+1] > L[i+1][j], and
// otherwise advances i. Each walk below returns exactly that pairing, one
// entry per base element: the side index, or -1.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "blocks/blocks.h"

namespace skrib::blocks {

// The pairing of the two lists' identifiers: for each base block, the index
// of the side block it pairs with, or -1.
std::vector<int> Anchors(std::span<const Block> base, std::span<const Block> side);

namespace detail {

// The least number of single-element insertions and deletions that turn a
// into b (n + m - 2 * LCS), or -1 when it exceeds `limit`. Takes
// O((n + m) * D) time and O(limit) memory.
int editDistance(std::span<const int32_t> a, std::span<const int32_t> b, int limit);

// Pairs the common prefix, then takes the banded walk when the lists are
// close and the bit-parallel walk when they are far apart.
std::vector<int> anchorsOf(std::span<const int32_t> base, std::span<const int32_t> side);

// The walk over the diagonal band that an edit distance of `distance` allows
// (-1: no bound known, the whole table). `distance` must not be below the
// true edit distance. One bit per band cell.
std::vector<int> bandedWalk(std::span<const int32_t> base, std::span<const int32_t> side,
                            int distance);

// The walk over the whole table, computed 64 cells at a time, keeping about
// 2 sqrt(n) rows of m bits.
std::vector<int> bitParallelWalk(std::span<const int32_t> base, std::span<const int32_t> side);

// The walk itself, given its step at a mismatch at (i, j): advanceSide(i, j)
// tells whether L[i][j+1] > L[i+1][j].
//
// Once the walk steps along the side in row i it keeps doing so up to the
// next match: L[i][j] = L[i][j+1] > L[i+1][j] >= L[i+1][j+1] leaves
// L[i][j+2] the larger at the next mismatch, and that match exists since
// L[i][j+1] > L[i+1][j+1] needs base[i]. So each row asks advanceSide once
// at most, and rows are asked about from the first down.
template <class AdvanceSide>
std::vector<int> walk(std::span<const int32_t> base, std::span<const int32_t> side,
                      AdvanceSide advanceSide) {
  std::vector<int> anchors(base.size(), -1);
  size_t i = 0;
  size_t j = 0;
  while (i < base.size() && j < side.size()) {
    if (base[i] == side[j]) {
      anchors[i] = static_cast<int>(j);
      ++i;
      ++j;
    } else if (advanceSide(i, j)) {
      while (j < side.size() && side[j] != base[i]) ++j;
    } else {
      ++i;
    }
  }
  return anchors;
}

}  // namespace detail
}  // namespace skrib::blocks
