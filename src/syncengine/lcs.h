// The longest-common-subsequence pairing behind the merge, over block
// identifiers interned as small integers. Package-private.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace skrib::syncengine::detail {

// The least number of single-element insertions and deletions that turn a
// into b (n + m - 2 * LCS), or -1 when it exceeds `limit`. Takes
// O((n + m) * D) time and O(limit) memory.
int editDistance(std::span<const int32_t> a, std::span<const int32_t> b, int limit);

// For each element of base, the index of the side element it is paired with,
// or -1: exactly the pairing of the walk over the full LCS table
//
//   L[i][j] = base[i] == side[j] ? L[i+1][j+1] + 1 : max(L[i+1][j], L[i][j+1])
//
// that starts at (0, 0), pairs equal elements at once, advances j only when
// L[i][j+1] > L[i+1][j], and otherwise advances i. Memory is one bit per cell
// of the diagonal band the edit distance allows, not an integer per cell of
// the full table.
std::vector<int> anchorsOf(std::span<const int32_t> base, std::span<const int32_t> side);

}  // namespace skrib::syncengine::detail
