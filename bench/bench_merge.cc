// Block splitting and the three-way merge on long documents.
//
// BM_MergePeakMemory runs one merge in a fresh process (this executable
// started again with a flag) and reports that process's maximum resident set
// size from getrusage, so the figure holds the merge and its inputs, not the
// benchmark process's history.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "blocks/blocks.h"
#include "markdown_gen.h"
#include "platform/process.h"
#include "syncengine/merge.h"

namespace {

struct MergeInput {
  std::string base, local, doc;
  size_t bytes() const { return base.size() + local.size() + doc.size(); }
};

// A base of `blocks` blocks; local and Doc each carry `edits` scattered edits
// of their own (where they meet in one gap, they conflict).
MergeInput mergeInput(size_t blocks, int edits) {
  auto base = skrib::bench::dialectBlocks(blocks, 1);
  auto local = skrib::bench::scatterEdits(base, edits, 2, "local");
  auto doc = skrib::bench::scatterEdits(base, edits, 3, "doc");
  return {skrib::bench::joinBlocks(base), skrib::bench::joinBlocks(local),
          skrib::bench::joinBlocks(doc)};
}

long maxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const char* selfPath = nullptr;
constexpr const char* kMeasureFlag = "--measure-merge-peak";

// Runs in a fresh process: builds the inputs, merges once, and prints the
// maximum resident set size in KiB at start, with the inputs ready, and
// after the merge.
int measureMergePeak(size_t blocks, int edits) {
  const long start = maxRssKiB();
  const auto in = mergeInput(blocks, edits);
  const long inputs = maxRssKiB();
  auto result = skrib::syncengine::merge(in.base, in.local, in.doc);
  benchmark::DoNotOptimize(result);
  std::printf("%ld %ld %ld\n", start, inputs, maxRssKiB());
  return 0;
}

// Registered first: a started process inherits its parent's resident size
// as its starting maximum, so the parent must still be small.
void BM_MergePeakMemory(benchmark::State& state) {
  long start = 0, inputs = 0, peak = 0;
  for (auto _ : state) {
    auto run = skrib::platform::RunProcess({selfPath, kMeasureFlag,
                                            std::to_string(state.range(0)),
                                            std::to_string(state.range(1))});
    if (!run || run->exit_status != 0 ||
        std::sscanf(run->out.c_str(), "%ld %ld %ld", &start, &inputs, &peak) != 3) {
      state.SkipWithError("measuring child failed");
      return;
    }
  }
  state.counters["start_MB"] = static_cast<double>(start) / 1024;
  state.counters["inputs_MB"] = static_cast<double>(inputs) / 1024;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_MergePeakMemory)
    ->Args({20000, 300})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Split(benchmark::State& state) {
  const std::string text =
      skrib::bench::joinBlocks(skrib::bench::dialectBlocks(static_cast<size_t>(state.range(0)), 1));
  for (auto _ : state) benchmark::DoNotOptimize(skrib::blocks::Split(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Split)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LcsAnchors(benchmark::State& state) {
  const auto in = mergeInput(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  const auto base = skrib::blocks::Split(in.base);
  const auto side = skrib::blocks::Split(in.local);
  for (auto _ : state) benchmark::DoNotOptimize(skrib::syncengine::lcsAnchors(base, side));
}
BENCHMARK(BM_LcsAnchors)->Args({20000, 300})->Unit(benchmark::kMillisecond);

// The worst case for the pairing: a side rewritten from top to bottom, so
// that nearly nothing pairs and the band is the whole table.
void BM_LcsAnchorsRewritten(benchmark::State& state) {
  using namespace skrib::bench;
  const auto n = static_cast<size_t>(state.range(0));
  const auto base = skrib::blocks::Split(joinBlocks(dialectBlocks(n, 1)));
  const auto side = skrib::blocks::Split(joinBlocks(dialectBlocks(n, 9)));
  for (auto _ : state) benchmark::DoNotOptimize(skrib::syncengine::lcsAnchors(base, side));
}
BENCHMARK(BM_LcsAnchorsRewritten)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Args: base blocks, edits per side.
void BM_Merge(benchmark::State& state) {
  const auto in = mergeInput(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
  size_t conflicts = 0;
  for (auto _ : state) {
    auto result = skrib::syncengine::merge(in.base, in.local, in.doc);
    conflicts = result.conflicts.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes()));
  state.counters["conflicts"] = static_cast<double>(conflicts);
}
BENCHMARK(BM_Merge)
    ->Args({2000, 30})
    ->Args({20000, 300})
    ->Args({20000, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == kMeasureFlag) {
    return measureMergePeak(std::strtoul(argv[2], nullptr, 10),
                            static_cast<int>(std::strtol(argv[3], nullptr, 10)));
  }
  selfPath = argv[0];
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
