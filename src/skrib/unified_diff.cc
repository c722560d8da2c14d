#include "skrib/unified_diff.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "blocks/lcs.h"

namespace skrib::cli {

namespace {

constexpr size_t kContext = 3;

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return lines;
}

struct step {
  char kind;  // ' ', '-' or '+'
  std::string_view line;
};

// The edit script of the longest common subsequence of lines: each line
// kept, removed from `a` or added from `b`, in order.
std::vector<step> script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  auto named = [](const std::vector<std::string_view>& lines) {
    std::vector<blocks::Block> out;
    out.reserve(lines.size());
    for (std::string_view l : lines) out.push_back({std::string(l), {}});
    return out;
  };
  const std::vector<int> anchors = blocks::Anchors(named(a), named(b));
  std::vector<step> steps;
  size_t j = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (anchors[i] < 0) {
      steps.push_back({'-', a[i]});
      continue;
    }
    for (; j < static_cast<size_t>(anchors[i]); ++j) steps.push_back({'+', b[j]});
    steps.push_back({' ', a[i]});
    ++j;
  }
  for (; j < b.size(); ++j) steps.push_back({'+', b[j]});
  return steps;
}

// "start,count" of a hunk side; an empty side names the line before it.
std::string range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return fmt::format("{},{}", count == 0 ? start : start + 1, count);
}

}  // namespace

std::string unifiedDiff(std::string_view a, std::string_view b, std::string_view aName, std::string_view bName,
                        bool colour) {
  if (a == b) return "";
  const std::vector<step> steps = script(linesOf(a), linesOf(b));
  const char* red = colour ? "\x1b[31m" : "";
  const char* green = colour ? "\x1b[32m" : "";
  const char* cyan = colour ? "\x1b[36m" : "";
  const char* bold = colour ? "\x1b[1m" : "";
  const char* reset = colour ? "\x1b[0m" : "";
  std::string out = fmt::format("{}--- {}\n+++ {}{}\n", bold, aName, bName, reset);
  size_t at = 0;
  while (at < steps.size()) {
    // The next change, then every change within two contexts of the last.
    size_t first = at;
    while (first < steps.size() && steps[first].kind == ' ') ++first;
    if (first == steps.size()) break;
    size_t last = first;
    for (size_t k = first + 1; k < steps.size(); ++k) {
      if (steps[k].kind == ' ') continue;
      if (k - last - 1 > 2 * kContext) break;
      last = k;
    }
    const size_t begin = first - std::min(first - at, kContext);
    const size_t end = std::min(steps.size(), last + 1 + kContext);
    // Line numbers where the hunk starts on either side.
    size_t aStart = 0, bStart = 0;
    for (size_t k = 0; k < begin; ++k) {
      aStart += steps[k].kind != '+';
      bStart += steps[k].kind != '-';
    }
    size_t aCount = 0, bCount = 0;
    std::string body;
    for (size_t k = begin; k < end; ++k) {
      const step& s = steps[k];
      aCount += s.kind != '+';
      bCount += s.kind != '-';
      const char* tint = s.kind == '-' ? red : s.kind == '+' ? green : "";
      body += fmt::format("{}{}{}{}\n", tint, s.kind, s.line, s.kind == ' ' ? "" : reset);
    }
    out += fmt::format("{}@@ -{} +{} @@{}\n", cyan, range(aStart, aCount), range(bStart, bCount), reset) + body;
    at = end;
  }
  return out;
}

}  // namespace skrib::cli
