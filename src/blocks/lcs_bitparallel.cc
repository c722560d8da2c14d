#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "blocks/lcs.h"

namespace skrib::blocks::detail {
namespace {

// The rows of the LCS table of prefixes of the reversed lists, in the form
// the bit-parallel recurrence V' = (V + U) | (V - U), U = V & match(c),
// leaves them: in row r, bit k is 0 exactly when the LCS of the first r
// reversed base elements grows by one from the first k to the first k+1
// reversed side elements. Only every K-th row is kept (K about sqrt(n)); the
// rows of one stretch of K are rebuilt from its first when asked for, so the
// memory is about 2 sqrt(n) rows instead of n.
class PrefixRows {
 public:
  PrefixRows(std::span<const int32_t> a, std::span<const int32_t> b)
      : a_(a),
        n_(a.size()),
        words_((b.size() + 63) / 64),
        stretch_(std::max<size_t>(1, static_cast<size_t>(std::sqrt(static_cast<double>(n_))))),
        match_(words_, 0),
        saved_((n_ / stretch_ + 1) * words_),
        buffer_((stretch_ + 1) * words_) {
    const size_t m = b.size();
    places_.reserve(m);
    for (size_t j = 0; j < m; ++j) places_.emplace_back(b[j], static_cast<uint32_t>(m - 1 - j));
    std::sort(places_.begin(), places_.end());

    std::vector<uint64_t> row(words_, ~uint64_t{0});
    std::vector<uint64_t> next(words_);
    std::copy(row.begin(), row.end(), saved_.begin());
    for (size_t r = 1; r <= n_; ++r) {
      step(row.data(), next.data(), r);
      std::swap(row, next);
      if (r % stretch_ == 0) {
        std::copy(row.begin(), row.end(), saved_.begin() + r / stretch_ * words_);
      }
    }
  }

  // The number of one bits of row r below bit k. Cheapest when rows are
  // asked for from the last down.
  int onesBelow(size_t r, size_t k) {
    const uint64_t* v = row(r);
    int ones = 0;
    for (size_t w = 0; w < k / 64; ++w) ones += std::popcount(v[w]);
    if (k % 64) ones += std::popcount(v[k / 64] & ((uint64_t{1} << (k % 64)) - 1));
    return ones;
  }

 private:
  // Row r from row r - 1, adding the reversed base element r - 1.
  void step(const uint64_t* v, uint64_t* out, size_t r) {
    auto [from, to] = std::equal_range(
        places_.begin(), places_.end(), std::pair<int32_t, uint32_t>{a_[n_ - r], 0},
        [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto it = from; it != to; ++it) {
      match_[it->second / 64] |= uint64_t{1} << (it->second % 64);
    }
    uint64_t carry = 0;
    uint64_t borrow = 0;
    for (size_t w = 0; w < words_; ++w) {
      const uint64_t u = v[w] & match_[w];
      const uint64_t sum1 = v[w] + u;
      const uint64_t sum = sum1 + carry;
      carry = (sum1 < v[w]) | (sum < sum1);
      const uint64_t diff1 = v[w] - u;
      const uint64_t diff = diff1 - borrow;
      borrow = (v[w] < u) | (diff1 < borrow);
      out[w] = sum | diff;
    }
    for (auto it = from; it != to; ++it) match_[it->second / 64] = 0;
  }

  const uint64_t* row(size_t r) {
    if (!loaded_ || r < first_ || r > first_ + stretch_) {
      first_ = r / stretch_ * stretch_;
      std::copy_n(saved_.begin() + first_ / stretch_ * words_, words_, buffer_.begin());
      const size_t last = std::min(first_ + stretch_, n_);
      for (size_t q = first_ + 1; q <= last; ++q) {
        step(buffer_.data() + (q - first_ - 1) * words_, buffer_.data() + (q - first_) * words_, q);
      }
      loaded_ = true;
    }
    return buffer_.data() + (r - first_) * words_;
  }

  std::span<const int32_t> a_;
  size_t n_;
  size_t words_;
  size_t stretch_;
  // (symbol, bit) for every side element, sorted: where each symbol stands
  // in the reversed side.
  std::vector<std::pair<int32_t, uint32_t>> places_;
  std::vector<uint64_t> match_;
  std::vector<uint64_t> saved_;   // rows 0, K, 2K, ...
  std::vector<uint64_t> buffer_;  // rows first_ .. first_ + K
  size_t first_ = 0;
  bool loaded_ = false;
};

}  // namespace

// L[i][j] is the LCS of base[i..] and side[j..], that is of the first n - i
// reversed base elements and the first m - j reversed side elements, so the
// walk reads the two values it compares at a mismatch from the prefix rows:
// L[i][j+1] = (m-j-1) - onesBelow(n-i, m-j-1) and
// L[i+1][j] = (m-j) - onesBelow(n-i-1, m-j).
std::vector<int> bitParallelWalk(std::span<const int32_t> a, std::span<const int32_t> b) {
  const size_t n = a.size();
  const size_t m = b.size();
  if (n == 0 || m == 0) return std::vector<int>(n, -1);
  PrefixRows rows(a, b);
  return walk(a, b, [&](size_t i, size_t j) {
    const long down = static_cast<long>(m - j) - rows.onesBelow(n - i - 1, m - j);
    const long right = static_cast<long>(m - j - 1) - rows.onesBelow(n - i, m - j - 1);
    return right > down;
  });
}

}  // namespace skrib::blocks::detail
