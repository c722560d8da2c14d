// Canonicalize against two C Markdown libraries on the same dialect text of
// 10 KB, 1 MB and 10 MB: libcmark parsing and rendering back to CommonMark
// (the same round trip Canonicalize makes) and md4c parsing only (with its
// pipe-table extension, as the dialect has tables).
//
// Each case records its thread CPU time per run, once per repetition. On a
// shared machine a single run of each says little, so the cases run 9 times
// in random interleaved order unless the command line says otherwise, and
// main prints Canonicalize's time as a multiple of each library's from the
// fastest repetition of each (and from the medians).
#include <benchmark/benchmark.h>
#include <cmark.h>
#include <md4c.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown_gen.h"
#include "mdconv/mdconv.h"

namespace {

enum class Parser { Cmark, Md4c, Canonicalize };

// CPU seconds per run of every repetition, by parser and input size.
std::map<std::pair<Parser, int64_t>, std::vector<double>> secondsPerRun;

const std::string& input(int64_t bytes) {
  static std::map<int64_t, std::string> texts;
  auto [it, fresh] = texts.try_emplace(bytes);
  if (fresh) it->second = skrib::bench::dialectText(static_cast<size_t>(bytes), 42);
  return it->second;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int ignoreBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int ignoreSpan(MD_SPANTYPE, void*, void*) { return 0; }
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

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
    case Parser::Md4c: {
      MD_PARSER callbacks{};
      callbacks.flags = MD_FLAG_TABLES;
      callbacks.enter_block = ignoreBlock;
      callbacks.leave_block = ignoreBlock;
      callbacks.enter_span = ignoreSpan;
      callbacks.leave_span = ignoreSpan;
      callbacks.text = ignoreText;
      return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &callbacks, nullptr) == 0;
    }
    case Parser::Canonicalize: {
      auto out = skrib::mdconv::Canonicalize(text);
      benchmark::DoNotOptimize(out);
      return out.has_value();
    }
  }
  return false;
}

void BM_Parse(benchmark::State& state, Parser parser) {
  const std::string& text = input(state.range(0));
  if (parser == Parser::Canonicalize) {
    if (auto check = skrib::mdconv::Canonicalize(text); !check) {
      std::string why = "input outside the dialect: ";
      why += check.error().Error();
      state.SkipWithError(why.c_str());
      return;
    }
  }
  const double start = threadSeconds();
  for (auto _ : state) {
    if (!runOnce(parser, text)) {
      state.SkipWithError("parse failed");
      return;
    }
  }
  const double perRun = (threadSeconds() - start) / static_cast<double>(state.iterations());
  secondsPerRun[{parser, state.range(0)}].push_back(perRun);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Parse, cmark_parse_render, Parser::Cmark)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Parse, md4c_parse, Parser::Md4c)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Parse, Canonicalize, Parser::Canonicalize)->Apply(sizes);

double fastest(std::vector<double> runs) { return *std::min_element(runs.begin(), runs.end()); }

double median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  const size_t mid = runs.size() / 2;
  return runs.size() % 2 ? runs[mid] : (runs[mid - 1] + runs[mid]) / 2;
}

void printRatios() {
  std::printf("\nCanonicalize CPU time as a multiple of (fastest repetition / median; below 1 is faster):\n");
  for (const auto& [key, runs] : secondsPerRun) {
    if (key.first != Parser::Canonicalize) continue;
    const double megabytes = static_cast<double>(input(key.second).size()) / 1e6;
    std::printf("  %8lld bytes: Canonicalize %.0f MB/s", static_cast<long long>(key.second),
                megabytes / fastest(runs));
    for (auto [other, name] : {std::pair{Parser::Cmark, "cmark parse+render"},
                               {Parser::Md4c, "md4c parse"}}) {
      auto it = secondsPerRun.find({other, key.second});
      if (it == secondsPerRun.end()) continue;
      std::printf("  %s %.0f MB/s %.2fx / %.2fx", name, megabytes / fastest(it->second),
                  fastest(runs) / fastest(it->second), median(runs) / median(it->second));
    }
    std::printf("\n");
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
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!hasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  argc = count;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
