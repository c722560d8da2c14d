// Canonicalize against two C Markdown libraries on the same dialect text of
// 10 KB, 1 MB and 10 MB: libcmark parsing and rendering back to CommonMark
// (the same round trip Canonicalize makes) and md4c parsing only (with its
// pipe-table extension, as the dialect has tables).
//
// Each case also records its thread CPU time per run; Canonicalize, run
// last for a size, reports its time as a multiple of each library's
// (counters x_cmark, x_md4c) and main prints the same ratios at the end.
#include <benchmark/benchmark.h>
#include <cmark.h>
#include <md4c.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "markdown_gen.h"
#include "mdconv/mdconv.h"

namespace {

enum class Parser { Cmark, Md4c, Canonicalize };

// CPU seconds per run, by parser and input size.
std::map<std::pair<Parser, int64_t>, double> secondsPerRun;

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
  secondsPerRun[{parser, state.range(0)}] = perRun;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  if (parser == Parser::Canonicalize) {
    for (auto [other, name] : {std::pair{Parser::Cmark, "x_cmark"}, {Parser::Md4c, "x_md4c"}}) {
      auto it = secondsPerRun.find({other, state.range(0)});
      if (it != secondsPerRun.end()) state.counters[name] = perRun / it->second;
    }
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Parse, cmark_parse_render, Parser::Cmark)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Parse, md4c_parse, Parser::Md4c)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Parse, Canonicalize, Parser::Canonicalize)->Apply(sizes);

void printRatios() {
  std::printf("\nCanonicalize CPU time as a multiple of:\n");
  for (const auto& [key, seconds] : secondsPerRun) {
    if (key.first != Parser::Canonicalize) continue;
    std::printf("  %8lld bytes:", static_cast<long long>(key.second));
    for (auto [other, name] : {std::pair{Parser::Cmark, "cmark parse+render"},
                               {Parser::Md4c, "md4c parse"}}) {
      auto it = secondsPerRun.find({other, key.second});
      if (it != secondsPerRun.end()) std::printf("  %s %.2fx", name, seconds / it->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
