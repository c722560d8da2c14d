// Canonicalize against two C Markdown libraries on the same text: libcmark
// parsing and rendering back to CommonMark (the same round trip
// Canonicalize makes) and md4c parsing only (with its pipe-table extension,
// as the dialect has tables).
//
// Two questions are asked. Is Canonicalize at least twice as fast as md4c
// parses, on every shape of text people keep (1 MB of each: the generated
// dialect mix, changelogs with 0, 1, 3 and 10 % of entries holding a marker
// that closes nothing, READMEs full of tables, text mostly outside ASCII)?
// And does its throughput stay flat from 64 KB to 64 MB, within 25 %?
//
// Each run parses a text it has not just parsed: every case cycles through
// a pool of distinct texts of its shape and size (16 MB of them, or one
// text where a single one is larger). Parsing one small text again and
// again measures how well the caches and the branch predictor learn that
// text, not how fast a file is parsed: at 64 KB that alone made runs up to
// 1.7 times faster than on a fresh text of the same kind. That figure is
// still printed beside the ladder, for comparison.
//
// Each case records its thread CPU time per byte, once per repetition. On a
// shared machine a single run of each says little, so the cases run 5 times
// (3 at 64 MB) for at least a quarter second each, in random interleaved
// order, unless the command line says otherwise; main prints each figure
// from the fastest repetition, the median ratio beside it, and the goal.
#include <benchmark/benchmark.h>
#include <cmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "markdown_gen.h"
#include "md4c_parse.h"
#include "mdconv/mdconv.h"

namespace {

enum class Parser { Cmark, Md4c, Canonicalize };

enum Shape : int64_t { Dialect, Changelog0, Changelog1, Changelog3, Changelog10, Readme, NonAscii, kShapes };

constexpr const char* kShapeNames[] = {"dialect mix", "changelog, 0% strays", "changelog, 1% strays",
                                       "changelog, 3% strays", "changelog, 10% strays", "README with tables",
                                       "mostly non-ASCII"};

constexpr int64_t kShapeBytes = 1 << 20;
constexpr int64_t kLadder[] = {64 << 10, 1 << 20, 8 << 20, 64 << 20};
constexpr int64_t kLargest = 64 << 20;
constexpr size_t kPoolBytes = 16 << 20;

constexpr double kGoalTimesMd4c = 2.0;
constexpr double kGoalFlatSpread = 0.25;

// Whether a case cycles through distinct texts or parses one text again and
// again.
enum Texts : int64_t { Fresh, Repeated };

std::string generate(Shape shape, size_t bytes, uint32_t seed) {
  switch (shape) {
    case Dialect: return skrib::bench::dialectText(bytes, seed);
    case Changelog0: return skrib::bench::changelogText(bytes, seed, 0);
    case Changelog1: return skrib::bench::changelogText(bytes, seed, 1);
    case Changelog3: return skrib::bench::changelogText(bytes, seed, 3);
    case Changelog10: return skrib::bench::changelogText(bytes, seed, 10);
    case Readme: return skrib::bench::readmeText(bytes, seed);
    case NonAscii: return skrib::bench::nonAsciiText(bytes, seed);
    case kShapes: break;
  }
  std::abort();
}

// Generated once per shape, size and kind of case. A text Canonicalize
// refuses would measure the refusal, not the work: the run stops there,
// loudly.
const std::vector<std::string>& inputs(Shape shape, int64_t bytes, Texts texts) {
  static std::map<std::tuple<Shape, int64_t, Texts>, std::vector<std::string>> pools;
  auto [it, fresh] = pools.try_emplace({shape, bytes, texts});
  if (fresh) {
    const size_t size = static_cast<size_t>(bytes);
    const size_t count = texts == Repeated ? 1 : std::max<size_t>(1, kPoolBytes / size);
    for (uint32_t seed = 42; it->second.size() < count; ++seed) {
      std::string text = generate(shape, size, seed);
      if (auto check = skrib::mdconv::Canonicalize(text); !check) {
        std::fprintf(stderr, "bench input \"%s\" of %lld bytes (seed %u) is outside the dialect: %s\n",
                     kShapeNames[shape], static_cast<long long>(bytes), seed, check.error().Error().c_str());
        std::abort();
      }
      it->second.push_back(std::move(text));
    }
  }
  return it->second;
}

// CPU seconds per byte of every repetition, by parser, shape, size and kind
// of case.
std::map<std::tuple<Parser, Shape, int64_t, Texts>, std::vector<double>> secondsPerByte;


bool runOnce(Parser parser, const std::string& text) {
  switch (parser) {
    case Parser::Cmark: {
      cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
      char* out = cmark_render_commonmark(doc, CMARK_OPT_DEFAULT, 0);
      benchmark::DoNotOptimize(out);
      std::free(out);
      cmark_node_free(doc);
      return true;
    }
    case Parser::Md4c:
      return skrib::bench::md4cParse(text);
    case Parser::Canonicalize: {
      auto out = skrib::mdconv::Canonicalize(text);
      benchmark::DoNotOptimize(out);
      return out.has_value();
    }
  }
  return false;
}

void BM_Parse(benchmark::State& state, Parser parser) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const Texts kind = static_cast<Texts>(state.range(2));
  const std::vector<std::string>& texts = inputs(shape, state.range(1), kind);
  size_t next = 0;
  int64_t bytes = 0;
  const double start = skrib::bench::threadSeconds();
  for (auto _ : state) {
    const std::string& text = texts[next];
    next = next + 1 == texts.size() ? 0 : next + 1;
    if (!runOnce(parser, text)) {
      state.SkipWithError("parse failed");
      return;
    }
    bytes += static_cast<int64_t>(text.size());
  }
  const double perByte = (skrib::bench::threadSeconds() - start) / static_cast<double>(bytes);
  secondsPerByte[{parser, shape, state.range(1), kind}].push_back(perByte);
  state.SetBytesProcessed(bytes);
}

// Every shape at 1 MB, and the dialect mix at the other sizes of the ladder
// but the largest, which runs fewer times and without cmark; the smallest
// also on one text parsed again and again.
void shapesAndSizes(benchmark::internal::Benchmark* b) {
  for (int64_t shape = 0; shape < kShapes; ++shape) b->Args({shape, kShapeBytes, Fresh});
  for (int64_t bytes : kLadder) {
    if (bytes != kShapeBytes && bytes != kLargest) b->Args({Dialect, bytes, Fresh});
  }
  b->Args({Dialect, kLadder[0], Repeated});
  b->Unit(benchmark::kMillisecond);
}
void largest(benchmark::internal::Benchmark* b) {
  b->Args({Dialect, kLargest, Fresh})->Repetitions(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Parse, cmark_parse_render, Parser::Cmark)->Apply(shapesAndSizes);
BENCHMARK_CAPTURE(BM_Parse, md4c_parse, Parser::Md4c)->Apply(shapesAndSizes);
BENCHMARK_CAPTURE(BM_Parse, Canonicalize, Parser::Canonicalize)->Apply(shapesAndSizes);
BENCHMARK_CAPTURE(BM_Parse, md4c_parse, Parser::Md4c)->Apply(largest);
BENCHMARK_CAPTURE(BM_Parse, Canonicalize, Parser::Canonicalize)->Apply(largest);

double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

double median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  const size_t mid = runs.size() / 2;
  return runs.size() % 2 ? runs[mid] : (runs[mid - 1] + runs[mid]) / 2;
}

const std::vector<double>* runsOf(Parser parser, Shape shape, int64_t bytes, Texts kind = Fresh) {
  auto it = secondsPerByte.find({parser, shape, bytes, kind});
  return it == secondsPerByte.end() ? nullptr : &it->second;
}

double megabytesPerSecond(double secondsPerByte) { return 1e-6 / secondsPerByte; }

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

void printShapes() {
  std::printf("\nCanonicalize speed as a multiple of md4c's parse speed, 1 MB of each shape "
              "(fastest repetition, median in brackets; goal >= %.1fx):\n",
              kGoalTimesMd4c);
  for (int64_t s = 0; s < kShapes; ++s) {
    const Shape shape = static_cast<Shape>(s);
    const auto* ours = runsOf(Parser::Canonicalize, shape, kShapeBytes);
    const auto* md4c = runsOf(Parser::Md4c, shape, kShapeBytes);
    if (!ours || !md4c) continue;
    const double times = fastest(*md4c) / fastest(*ours);
    std::printf("  %-22s Canonicalize %5.0f MB/s  md4c %5.0f MB/s  %5.2fx (%5.2fx)  %s", kShapeNames[shape],
                megabytesPerSecond(fastest(*ours)), megabytesPerSecond(fastest(*md4c)), times,
                median(*md4c) / median(*ours), verdict(times >= kGoalTimesMd4c));
    if (const auto* cmark = runsOf(Parser::Cmark, shape, kShapeBytes)) {
      std::printf("  [cmark parse+render %4.0f MB/s]", megabytesPerSecond(fastest(*cmark)));
    }
    std::printf("\n");
  }
}

void printLadder() {
  std::printf("\nCanonicalize throughput by size, dialect mix, a fresh text each run (fastest repetition; goal: flat "
              "within %.0f%%):\n",
              kGoalFlatSpread * 100);
  double slowest = 0, quickest = 0;
  for (int64_t bytes : kLadder) {
    const auto* ours = runsOf(Parser::Canonicalize, Dialect, bytes);
    if (!ours) continue;
    const double speed = megabytesPerSecond(fastest(*ours));
    slowest = slowest == 0 ? speed : std::min(slowest, speed);
    quickest = std::max(quickest, speed);
    std::printf("  %8lld bytes: Canonicalize %5.0f MB/s", static_cast<long long>(bytes), speed);
    if (const auto* md4c = runsOf(Parser::Md4c, Dialect, bytes)) {
      std::printf("  md4c %5.0f MB/s  %5.2fx", megabytesPerSecond(fastest(*md4c)), fastest(*md4c) / fastest(*ours));
    }
    std::printf("\n");
  }
  if (quickest > 0) {
    const double spread = 1 - slowest / quickest;
    std::printf("  spread (slowest below fastest): %.0f%%  %s\n", spread * 100, verdict(spread <= kGoalFlatSpread));
  }
  if (const auto* again = runsOf(Parser::Canonicalize, Dialect, kLadder[0], Repeated)) {
    std::printf("  (one %lld-byte text parsed again and again: Canonicalize %.0f MB/s", static_cast<long long>(kLadder[0]),
                megabytesPerSecond(fastest(*again)));
    if (const auto* md4c = runsOf(Parser::Md4c, Dialect, kLadder[0], Repeated)) {
      std::printf(", md4c %.0f MB/s", megabytesPerSecond(fastest(*md4c)));
    }
    std::printf(")\n");
  }
}

bool hasFlag(int argc, char** argv, std::string_view flag) {
  for (int k = 1; k < argc; ++k) {
    if (std::string_view(argv[k]).starts_with(flag)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions by default: the ratios compare runs made under
  // the same load rather than one library's quiet minute with another's busy one.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string minTime = "--benchmark_min_time=0.25";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!hasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!hasFlag(argc, argv, "--benchmark_min_time")) args.push_back(minTime.data());
  if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  argc = count;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printShapes();
  printLadder();
  return 0;
}
