#include "google/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace skrib::google {
namespace {

// Above this many differences the exact diff costs more than it saves.
constexpr int kMaxEditDistance = 1000;

bool isSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Myers' greedy diff of a and b: the matched pairs (index in a, index in b)
// in order, or nothing when more than kMaxEditDistance edits are needed.
std::optional<std::vector<std::pair<size_t, size_t>>> matchesOf(std::u32string_view a, std::u32string_view b) {
  const int n = int(a.size()), m = int(b.size());
  const int maxD = std::min(n + m, kMaxEditDistance);
  const int offset = maxD + 1;
  std::vector<int> v(size_t(2 * maxD + 3), 0);
  std::vector<std::vector<int>> trace;
  for (int d = 0; d <= maxD; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                  ? v[size_t(offset + k + 1)]
                  : v[size_t(offset + k - 1)] + 1;
      int y = x - k;
      while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
      v[size_t(offset + k)] = x;
      if (x >= n && y >= m) {
        trace.push_back(v);
        // Walk back through the saved frontiers, collecting the diagonals.
        std::vector<std::pair<size_t, size_t>> out;
        int cx = n, cy = m;
        for (int dd = d; dd > 0; --dd) {
          const std::vector<int>& prev = trace[size_t(dd - 1)];
          int kk = cx - cy;
          int pk = (kk == -dd || (kk != dd && prev[size_t(offset + kk - 1)] < prev[size_t(offset + kk + 1)]))
                       ? kk + 1
                       : kk - 1;
          int px = prev[size_t(offset + pk)], py = px - pk;
          int sx = pk == kk + 1 ? px : px + 1;  // where the snake of this step starts
          int sy = sx - kk;
          while (cx > sx && cy > sy) out.emplace_back(size_t(--cx), size_t(--cy));
          cx = px;
          cy = py;
        }
        while (cx > 0 && cy > 0) out.emplace_back(size_t(--cx), size_t(--cy));
        std::reverse(out.begin(), out.end());
        return out;
      }
    }
    trace.push_back(v);
  }
  return std::nullopt;
}

// Whether the kept stretch between two hunks must stay: it holds a word
// boundary, so joining the hunks would take a whole word that did not change,
// or a line break, which would join two paragraphs only to split them again.
bool keepGap(std::u32string_view text) {
  if (text.find(U'\n') != std::u32string_view::npos) return true;
  return text.size() > 1 && std::any_of(text.begin(), text.end(), isSpace);
}

// A hunk that only deletes or only inserts can often slide: "\nx" deleted
// from "a\nx\nb" reads the same as "x\n", and ". Two" from "One. Two. Three"
// the same as "Two. ". Of its places the one that keeps words and
// paragraphs whole is taken: ending on a line break (whole paragraphs go or
// come, every other paragraph keeps its own newline and with it its style
// and ID), else on word boundaries at both ends.
void slide(Hunk& h, size_t lowest, size_t highest, std::u32string_view before, std::u32string_view after) {
  const bool del = h.newStart == h.newEnd;
  if (del == (h.oldStart == h.oldEnd)) return;
  std::u32string t(del ? before.substr(h.oldStart, h.oldEnd - h.oldStart) : after.substr(h.newStart, h.newEnd - h.newStart));
  // The kept character just after the hunk, in the old text.
  auto next = [&] { return del ? h.oldEnd : h.oldStart; };
  auto shift = [&](int by) { h.oldStart += by, h.oldEnd += by, h.newStart += by, h.newEnd += by; };
  while (h.oldStart > lowest && before[h.oldStart - 1] == t.back()) {
    std::rotate(t.rbegin(), t.rbegin() + 1, t.rend());
    shift(-1);
  }
  auto score = [&] {
    char32_t prev = h.oldStart > 0 ? before[h.oldStart - 1] : U'\n';
    return (t.back() == U'\n' ? 4 : 0) + (isSpace(prev) || isSpace(t.front()) ? 1 : 0) +
           (isSpace(before[next()]) || isSpace(t.back()) ? 1 : 0);
  };
  Hunk best = h;
  int bestScore = score();
  while (next() < highest && before[next()] == t.front()) {
    std::rotate(t.begin(), t.begin() + 1, t.end());
    shift(1);
    if (int s = score(); s > bestScore) best = h, bestScore = s;
  }
  h = best;
}

}  // namespace

std::vector<Hunk> diffText(std::u32string_view before, std::u32string_view after, size_t keepTail) {
  size_t tail = 0;
  while (tail < before.size() && tail < after.size() &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  // The protected tail stays kept even when a shorter suffix matches more
  // naturally elsewhere; when it does not match the texts are not ours to
  // split and the whole of them is one hunk.
  if (tail < keepTail) return {Hunk{0, before.size(), 0, after.size()}};
  size_t head = 0;
  const size_t limit = std::min(before.size(), after.size()) - tail;
  while (head < limit && before[head] == after[head]) ++head;
  std::u32string_view a = before.substr(head, before.size() - tail - head);
  std::u32string_view b = after.substr(head, after.size() - tail - head);
  if (a.empty() && b.empty()) return {};

  std::vector<Hunk> raw;
  auto matches = matchesOf(a, b);
  if (!matches) {
    raw.push_back(Hunk{head, head + a.size(), head, head + b.size()});
  } else {
    size_t pa = 0, pb = 0;
    matches->emplace_back(a.size(), b.size());  // sentinel: the end of both
    for (auto [ia, ib] : *matches) {
      if (ia != pa || ib != pb) raw.push_back(Hunk{head + pa, head + ia, head + pb, head + ib});
      pa = ia + 1;
      pb = ib + 1;
    }
  }

  std::vector<Hunk> out;
  for (const Hunk& h : raw) {
    if (!out.empty() && !keepGap(before.substr(out.back().oldEnd, h.oldStart - out.back().oldEnd))) {
      out.back().oldEnd = h.oldEnd;
      out.back().newEnd = h.newEnd;
    } else {
      out.push_back(h);
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    size_t lowest = i ? out[i - 1].oldEnd : 0;
    size_t highest = i + 1 < out.size() ? out[i + 1].oldStart : before.size() - keepTail;
    slide(out[i], lowest, highest, before, after);
  }
  return out;
}

}  // namespace skrib::google
