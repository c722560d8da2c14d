// The three-way block merge on three arbitrary texts (base, local, Doc,
// separated by NUL bytes).
//
// Properties, all in rendered form (blocks joined by one blank line):
//   - merging never crashes, and the conflicts are sorted, unique identifiers
//     of Doc blocks;
//   - when both sides hold the same text, that text is the result, with no
//     conflict (merging a text with itself changes nothing);
//   - when one side still equals the base, the other side is the result, with
//     no conflict;
//   - the pairing behind the merge is the one the plain full-table walk
//     gives, for the block lists and for the raw bytes taken as sequences
//     (which reach the banded and the bit-parallel walks with long, close and
//     distant sequences that block lists rarely make).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/blocks.h"
#include "fuzz_check.h"
#include "split_input.h"
#include "blocks/lcs.h"
#include "syncengine/merge.h"

using skrib::fuzz::check;
namespace se = skrib::syncengine;

namespace {

// The full (n+1) x (m+1) table and its walk: pair equal elements at once,
// advance in the side only when that keeps a strictly longer subsequence.
// Left out of the coverage feedback: its comparisons say nothing about the
// code under test and would cost most of the run time.
template <typename T, typename Eq>
__attribute__((no_sanitize("coverage"))) std::vector<int> referenceAnchors(std::span<const T> a, std::span<const T> b, Eq eq) {
  const size_t n = a.size(), m = b.size();
  std::vector<int32_t> L((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> int32_t& { return L[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) = eq(a[i], b[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<int> anchors(n, -1);
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (eq(a[i], b[j])) {
      anchors[i] = int(j);
      ++i;
      ++j;
    } else if (at(i, j + 1) > at(i + 1, j)) {
      ++j;
    } else {
      ++i;
    }
  }
  return anchors;
}

std::string rendered(std::string_view text) { return se::renderBlocks(skrib::blocks::Split(text)); }

void checkSidesAgree(std::string_view base, std::string_view same) {
  se::MergeResult r = se::merge(base, same, same);
  check(r.merged == rendered(same), "merging two equal sides does not give that side");
  check(r.conflicts.empty(), "two equal sides conflict");
}

void checkOneSideUnchanged(std::string_view base, std::string_view other) {
  se::MergeResult docChanged = se::merge(base, base, other);
  check(docChanged.merged == rendered(other), "with the local side unchanged, the result is not the Doc side");
  check(docChanged.conflicts.empty(), "an unchanged local side conflicts");
  se::MergeResult localChanged = se::merge(base, other, base);
  check(localChanged.merged == rendered(other), "with the Doc side unchanged, the result is not the local side");
  check(localChanged.conflicts.empty(), "an unchanged Doc side conflicts");
}

void checkBlockPairing(const std::vector<skrib::blocks::Block>& base, const std::vector<skrib::blocks::Block>& side) {
  using Block = skrib::blocks::Block;
  std::vector<int> got = se::lcsAnchors(base, side);
  std::vector<int> want = referenceAnchors<Block>(base, side, [](const Block& x, const Block& y) { return x.ID == y.ID; });
  check(got == want, "lcsAnchors differs from the full-table walk on block lists");
}

// Byte sequences, each byte reduced to a small alphabet so that matches are
// common; bytes >= 0xf0 stand for a symbol absent from the base, as side
// identifiers missing from the base are interned.
std::vector<int32_t> symbols(std::string_view s, bool side) {
  std::vector<int32_t> out;
  out.reserve(s.size());
  for (unsigned char c : s) out.push_back(side && c >= 0xf0 ? -1 : int32_t(c % 8));
  return out;
}

void checkSequencePairing(std::string_view baseBytes, std::string_view sideBytes) {
  // The reference table is quadratic: long enough for several 64-bit words
  // per row, short enough to keep each run fast.
  constexpr size_t kMaxLength = 160;
  baseBytes = baseBytes.substr(0, kMaxLength);
  sideBytes = sideBytes.substr(0, kMaxLength);
  const std::vector<int32_t> a = symbols(baseBytes, false), b = symbols(sideBytes, true);
  const std::vector<int> want = referenceAnchors<int32_t>(a, b, std::equal_to<int32_t>());
  check(skrib::blocks::detail::anchorsOf(a, b) == want, "anchorsOf differs from the full-table walk");
  check(skrib::blocks::detail::bandedWalk(a, b, -1) == want, "the unbounded banded walk differs from the full-table walk");
  check(skrib::blocks::detail::bitParallelWalk(a, b) == want, "the bit-parallel walk differs from the full-table walk");
  const int distance = skrib::blocks::detail::editDistance(a, b, int(a.size() + b.size()));
  const int lcsLength = int(std::count_if(want.begin(), want.end(), [](int x) { return x >= 0; }));
  check(distance == int(a.size() + b.size()) - 2 * lcsLength, "editDistance is not n + m - 2 LCS");
  check(skrib::blocks::detail::bandedWalk(a, b, distance) == want, "the banded walk differs from the full-table walk");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [base, local, doc] = skrib::fuzz::splitInput<3>(data, size);

  se::MergeResult r = se::merge(base, local, doc);
  check(std::is_sorted(r.conflicts.begin(), r.conflicts.end()), "conflicts are not sorted");
  check(std::adjacent_find(r.conflicts.begin(), r.conflicts.end()) == r.conflicts.end(), "a conflict is listed twice");
  const auto D = skrib::blocks::Split(doc);
  for (const std::string& id : r.conflicts) {
    check(std::any_of(D.begin(), D.end(), [&](const skrib::blocks::Block& b) { return b.ID == id; }),
          "a conflict names no Doc block");
  }

  checkSidesAgree(base, local);
  checkSidesAgree(base, doc);
  checkOneSideUnchanged(base, local);
  checkOneSideUnchanged(base, doc);

  const auto B = skrib::blocks::Split(base);
  checkBlockPairing(B, skrib::blocks::Split(local));
  checkBlockPairing(B, D);

  checkSequencePairing(base, local);
  checkSequencePairing(base, doc);
  return 0;
}
