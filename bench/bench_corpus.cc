// Canonicalize against md4c on a folder of real Markdown files, kept outside
// the repository: every `.md` file under $SKRIB_BENCH_CORPUS (searched
// recursively). Generated text never reaches some paths that real files
// take, so this is the figure that says what users see.
//
// Each pass parses every file once, in a shuffled order, as the daemon
// meets files: cold, never the same text twice in a row. The raw files and
// their canonical forms are measured apart, and the bytes are bucketed by
// file size (under 4 KB, 4-32 KB, 32-256 KB, 256 KB and up). For each bucket
// the fastest of the passes is kept per parser, and the ratio is md4c's
// time over Canonicalize's on the same bytes (goal: at least 2x). Files that
// Canonicalize refuses are counted and left out of the ratios.
//
//   SKRIB_BENCH_CORPUS=~/md-corpus [SKRIB_BENCH_PASSES=5] bench_corpus
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "md4c_parse.h"
#include "mdconv/mdconv.h"

namespace {

using skrib::bench::md4cParse;
using skrib::bench::threadSeconds;

constexpr double kGoalTimesMd4c = 2.0;
constexpr std::array<size_t, 3> kBucketLimits = {4 << 10, 32 << 10, 256 << 10};
constexpr const char* kBucketNames[] = {"under 4 KB", "4-32 KB", "32-256 KB", "256 KB and up"};
constexpr size_t kBuckets = kBucketLimits.size() + 1;

size_t bucketOf(size_t bytes) {
  size_t b = 0;
  while (b < kBucketLimits.size() && bytes >= kBucketLimits[b]) ++b;
  return b;
}

volatile size_t sink = 0;

void canonicalize(const std::string& text) {
  auto out = skrib::mdconv::Canonicalize(text);
  sink = sink + (out ? out->size() : 1);
}

struct Totals {
  std::array<size_t, kBuckets> bytes{};
  std::array<double, kBuckets> ours{}, md4c{};  // fastest pass, seconds
};

// The fastest of `passes` shuffled passes over `texts`, per bucket. A
// bucket's files are timed together: reading the thread's clock is a system
// call that costs microseconds on some machines, as much as parsing a small
// file, and timing each file alone measured mostly the clock. Each parser
// goes first in every other pass, so that neither always meets texts the
// other has just brought into the cache.
Totals measure(const std::vector<std::string>& texts, int passes) {
  Totals best;
  best.ours.fill(1e300);
  best.md4c.fill(1e300);
  std::vector<size_t> order(texts.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::mt19937 rng(7);
  for (int pass = 0; pass < passes; ++pass) {
    std::shuffle(order.begin(), order.end(), rng);
    std::array<std::vector<const std::string*>, kBuckets> inBucket;
    best.bytes.fill(0);
    for (size_t k : order) {
      const size_t b = bucketOf(texts[k].size());
      inBucket[b].push_back(&texts[k]);
      best.bytes[b] += texts[k].size();
    }
    for (size_t b = 0; b < kBuckets; ++b) {
      auto timeOurs = [&] {
        const double start = threadSeconds();
        for (const std::string* text : inBucket[b]) canonicalize(*text);
        best.ours[b] = std::min(best.ours[b], threadSeconds() - start);
      };
      auto timeMd4c = [&] {
        const double start = threadSeconds();
        for (const std::string* text : inBucket[b]) md4cParse(*text);
        best.md4c[b] = std::min(best.md4c[b], threadSeconds() - start);
      };
      if (pass % 2 == 0) {
        timeOurs();
        timeMd4c();
      } else {
        timeMd4c();
        timeOurs();
      }
    }
  }
  return best;
}

void print(const char* what, const Totals& t) {
  std::printf("\n%s: Canonicalize as a multiple of md4c's parse speed (fastest pass; goal >= %.1fx)\n", what,
              kGoalTimesMd4c);
  size_t allBytes = 0;
  double allOurs = 0, allMd4c = 0;
  for (size_t b = 0; b < kBuckets; ++b) {
    if (t.bytes[b] == 0) continue;
    allBytes += t.bytes[b];
    allOurs += t.ours[b];
    allMd4c += t.md4c[b];
    const double times = t.md4c[b] / t.ours[b];
    std::printf("  %-14s %8.1f KB  Canonicalize %6.0f MB/s  md4c %6.0f MB/s  %5.2fx  %s\n", kBucketNames[b],
                static_cast<double>(t.bytes[b]) / 1024, static_cast<double>(t.bytes[b]) / t.ours[b] / 1e6,
                static_cast<double>(t.bytes[b]) / t.md4c[b] / 1e6, times,
                times >= kGoalTimesMd4c ? "met" : "MISSED");
  }
  if (allBytes > 0) {
    std::printf("  %-14s %8.1f KB  Canonicalize %6.0f MB/s  md4c %6.0f MB/s  %5.2fx\n", "all",
                static_cast<double>(allBytes) / 1024, static_cast<double>(allBytes) / allOurs / 1e6,
                static_cast<double>(allBytes) / allMd4c / 1e6, allMd4c / allOurs);
  }
}

}  // namespace

int main() {
  const char* folder = std::getenv("SKRIB_BENCH_CORPUS");
  if (folder == nullptr || *folder == '\0') {
    std::printf("bench_corpus: set SKRIB_BENCH_CORPUS to a folder of .md files to measure real files\n");
    return 0;
  }
  const char* passesText = std::getenv("SKRIB_BENCH_PASSES");
  const int passes = passesText ? std::max(1, std::atoi(passesText)) : 5;
  std::vector<std::string> raw, canonical;
  size_t refused = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".md") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto form = skrib::mdconv::Canonicalize(text.str());
    if (!form) {
      ++refused;
      continue;
    }
    raw.push_back(text.str());
    canonical.push_back(std::move(*form));
  }
  if (ec) {
    std::fprintf(stderr, "bench_corpus: %s: %s\n", folder, ec.message().c_str());
    return 1;
  }
  std::printf("bench_corpus: %zu files accepted, %zu refused (left out), %d passes\n", raw.size(), refused, passes);
  print("raw files", measure(raw, passes));
  print("canonical forms", measure(canonical, passes));
  return 0;
}
