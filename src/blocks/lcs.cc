#include "blocks/lcs.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "blocks/blocks.h"

namespace skrib::blocks {
namespace detail {

int editDistance(std::span<const int32_t> a, std::span<const int32_t> b, int limit) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  limit = std::min(limit, n + m);
  if (limit < 0 || std::abs(n - m) > limit) return -1;
  // Myers' greedy search: furthest[k] is the largest x reached on diagonal
  // k = x - y with d insertions and deletions. Points past the end of either
  // sequence may appear on diagonals that cannot finish; they never reach
  // (n, m) sooner than a path inside the grid would.
  const int offset = limit + 1;
  std::vector<int> furthest(2 * static_cast<size_t>(limit) + 3, 0);
  for (int d = 0; d <= limit; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x;
      if (k == -d || (k != d && furthest[offset + k - 1] < furthest[offset + k + 1])) {
        x = furthest[offset + k + 1];
      } else {
        x = furthest[offset + k - 1] + 1;
      }
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      furthest[offset + k] = x;
      if (x >= n && y >= m) return d;
    }
  }
  return -1;
}

// Why a band is enough. The walk only ever stands on cells of some longest
// path: a mismatch moves to a neighbour holding the same L, a match follows
// the diagonal. Such a path from (0, 0) to (n, m) makes H = m - LCS moves
// along the side and V = n - LCS moves along the base, so every cell it
// touches lies on a diagonal j - i within [-V, H]. Computing L inside that
// band only, with every cell outside it read as 0, gives each cell a value no
// greater than its true L, and exactly its true L when the cell lies on a
// longest path (its own best continuation stays in the band). At a mismatch
// the walk compares two neighbours of which the one on a longest path holds
// the cell's own value r and the other less than r; the banded values keep
// that order, so the walk takes the same step. Each mismatch cell's step is
// stored as one bit.
std::vector<int> bandedWalk(std::span<const int32_t> a, std::span<const int32_t> b,
                            int distance) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  if (n == 0 || m == 0) return std::vector<int>(a.size(), -1);
  long below = n;  // V: diagonals below the main one the band keeps
  long above = m;  // H: diagonals above it
  if (distance >= 0) {
    const long lcs = std::max(0L, (n + m - distance) / 2);
    below = n - lcs;
    above = m - lcs;
  }
  const long width = below + above + 1;

  // L of rows i+1 and i, indexed by diagonal: cell (i, j) sits at
  // j - i + below + 1; the slots 0 and width + 1 stay 0 (outside the band).
  std::vector<int32_t> next(width + 2, 0);
  std::vector<int32_t> row(width + 2, 0);
  // One bit per band cell of each row, at j - firstColumn(i): set when the
  // walk standing there on a mismatch advances j.
  const long rowBits = std::min(width, m);
  const size_t rowWords = static_cast<size_t>((rowBits + 63) / 64);
  std::vector<uint64_t> advanceSide(static_cast<size_t>(n) * rowWords, 0);
  auto firstColumn = [&](long i) { return std::max(0L, i - below); };
  auto lastColumn = [&](long i) { return std::min(m - 1, i + above); };

  for (long i = n - 1; i >= 0; --i) {
    const long first = firstColumn(i);
    const long last = lastColumn(i);
    const long firstSlot = first - i + below + 1;
    const long lastSlot = last - i + below + 1;
    // Cell (i, m) past the last column holds 0 (a slot left over from an
    // earlier row otherwise).
    row[lastSlot + 1] = 0;
    uint64_t* bits = advanceSide.data() + static_cast<size_t>(i) * rowWords;
    for (long s = lastSlot, j = last; s >= firstSlot; --s, --j) {
      if (a[i] == b[j]) {
        row[s] = next[s] + 1;
        continue;
      }
      const int32_t down = next[s - 1];  // (i+1, j)
      const int32_t right = row[s + 1];  // (i, j+1)
      if (right > down) {
        const long bit = j - first;
        bits[bit / 64] |= uint64_t{1} << (bit % 64);
        row[s] = right;
      } else {
        row[s] = down;
      }
    }
    std::swap(row, next);
  }

  return walk(a, b, [&](size_t baseAt, size_t sideAt) {
    const long i = static_cast<long>(baseAt);
    const long j = static_cast<long>(sideAt);
    assert(j >= firstColumn(i) && j <= lastColumn(i));
    const long bit = j - firstColumn(i);
    const uint64_t* bits = advanceSide.data() + baseAt * rowWords;
    return ((bits[bit / 64] >> (bit % 64)) & 1) != 0;
  });
}

std::vector<int> anchorsOf(std::span<const int32_t> base, std::span<const int32_t> side) {
  // The walk pairs equal elements at once, so a common prefix pairs directly.
  size_t prefix = 0;
  while (prefix < base.size() && prefix < side.size() && base[prefix] == side[prefix]) {
    ++prefix;
  }
  const auto a = base.subspan(prefix);
  const auto b = side.subspan(prefix);
  // The band costs about n * D cell steps and n * D bits; the bit-parallel
  // table about 2 * n * m / 64 word steps (its rows are built twice) and
  // 2 * sqrt(n) rows of m bits. The band is the faster while D stays under
  // about m / 8, and searching for D that far costs at most about
  // (m / 8)^2 / 2 steps.
  const int limit = static_cast<int>(b.size() / 8 + 64);
  const int distance = editDistance(a, b, limit);
  auto rest = distance >= 0 ? bandedWalk(a, b, distance) : bitParallelWalk(a, b);

  std::vector<int> anchors(base.size());
  for (size_t i = 0; i < prefix; ++i) anchors[i] = static_cast<int>(i);
  for (size_t i = 0; i < rest.size(); ++i) {
    anchors[prefix + i] = rest[i] < 0 ? -1 : rest[i] + static_cast<int>(prefix);
  }
  return anchors;
}

}  // namespace detail

std::vector<int> Anchors(std::span<const Block> base, std::span<const Block> side) {
  // Identifiers become small integers once, so the search and the table
  // compare integers instead of strings. Only base-to-side comparisons are
  // ever made, so every side identifier absent from the base shares -1.
  std::unordered_map<std::string_view, int32_t> symbols;
  symbols.reserve(base.size());
  std::vector<int32_t> a;
  a.reserve(base.size());
  for (const auto& block : base) {
    auto [it, inserted] = symbols.try_emplace(block.ID, static_cast<int32_t>(symbols.size()));
    a.push_back(it->second);
  }
  std::vector<int32_t> b;
  b.reserve(side.size());
  for (const auto& block : side) {
    auto it = symbols.find(block.ID);
    b.push_back(it == symbols.end() ? -1 : it->second);
  }
  return detail::anchorsOf(a, b);
}

}  // namespace skrib::blocks
