// Tables as Docs tables: a text of 1 MB made of tables, and one holding a
// table of 2,000 rows. For a one-cell change and for an added row, what is
// sent (requests, bytes of the batch-update body) beside the goal of one
// request group per changed cell and per added row; and the time and peak
// memory of pushing each text into a new Doc, beside prose of the same size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <random>
#include <string>

#include "base/text.h"
#include "google/lower.h"
#include "markdown_gen.h"
#include "placed_doc.h"
#include "mdconv/mdconv.h"

namespace {

using skrib::google::Document;
using skrib::google::StructuralElement;

// A table of `rows` body rows of four columns, words and numbers; `tag`
// makes every table distinct.
std::string tableText(std::mt19937& rng, size_t rows, size_t tag) {
  std::string s = "| Owner | Item | Count | Note |\n| --- | --- | --: | :-: |\n";
  for (size_t r = 0; r < rows; ++r) {
    s += "| " + skrib::bench::word(rng) + " | item " + std::to_string(tag) + "-" + std::to_string(r) + " | " +
         std::to_string(rng() % 1000) + " | " + skrib::bench::word(rng) + " |\n";
  }
  return s;
}

const std::string& text(int64_t kind) {
  static std::map<int64_t, std::string> texts;
  auto [it, fresh] = texts.try_emplace(kind);
  if (fresh) {
    std::mt19937 rng(11);
    std::string raw;
    if (kind == 0) {  // 1 MB of tables of 20 rows, a sentence between them
      for (size_t t = 0; raw.size() < (1 << 20); ++t) {
        raw += (raw.empty() ? "" : "\n") + skrib::bench::sentence(rng, 8) + "\n\n" + tableText(rng, 20, t);
      }
    } else if (kind == 1) {  // one table of 2,000 rows
      raw = "# Inventory\n\n" + tableText(rng, 2000, 0);
    } else {  // prose of 1 MB
      raw = skrib::bench::dialectText(1 << 20, 7);
    }
    it->second = *skrib::mdconv::Canonicalize(raw);
  }
  return it->second;
}

Document emptyDoc() {
  Document doc;
  doc.Body.emplace();
  doc.Body->Content.emplace_back().SectionBreak.emplace();
  doc.Body->Content.back().EndIndex = 1;
  auto& e = doc.Body->Content.emplace_back();
  e.StartIndex = 1;
  e.EndIndex = 2;
  e.Paragraph.emplace().Elements.emplace_back().TextRun.emplace().Content.push_back('\n');
  return doc;
}

// A Doc holding the text as the program writes it.
const Document& docOf(int64_t kind) {
  static std::map<int64_t, Document> docs;
  auto [it, fresh] = docs.try_emplace(kind);
  if (fresh) {
    auto requests = skrib::mdconv::MarkdownToRequests(text(kind), Document{});
    Document& doc = it->second = emptyDoc();
    doc.Body->Content.pop_back();
    int64_t pos = 1;
    for (auto& e : requests->front().InsertBlocks->New) {
      skrib::bench::place(e, pos);
      doc.Body->Content.push_back(std::move(e));
    }
  }
  return it->second;
}

// The text with its middle table changed: one cell, or a row added.
std::string changed(const std::string& t, bool addRow) {
  size_t at = t.find("| item ", t.size() / 2);
  size_t lineStart = t.rfind('\n', at) + 1;
  if (addRow) return t.substr(0, lineStart) + "| new | added | 1 | row |\n" + t.substr(lineStart);
  std::string out = t;
  out.replace(at + 2, 4, "ITEM");
  return out;
}

void editFigures(benchmark::State& state, bool addRow) {
  const Document& doc = docOf(state.range(0));
  auto requests = *skrib::mdconv::MarkdownToRequests(changed(text(state.range(0)), addRow), doc);
  std::string sent;
  std::vector<nlohmann::json> lowered;
  for (auto _ : state) {
    lowered = *skrib::google::lower(doc, requests);
    benchmark::DoNotOptimize(lowered);
  }
  for (const auto& r : lowered) {
    for (const auto& [kind, _] : r.items()) sent += (sent.empty() ? "" : " ") + kind;
  }
  state.counters["requests"] = double(lowered.size());
  state.counters["bytes"] = double(nlohmann::json{{"requests", lowered}}.dump().size());
  state.SetLabel("sends " + sent + "; goal: " +
                 (addRow ? "one insertTableRow and the new cells' text" : "one edit inside the cell"));
}

void BM_TableOneCellChanged(benchmark::State& state) { editFigures(state, false); }
void BM_TableRowAdded(benchmark::State& state) { editFigures(state, true); }

// Pushing the whole text into a new Doc: time per byte beside prose
// (argument 2), and the peak resident memory of the process after it.
void BM_PushIntoNewDoc(benchmark::State& state) {
  const std::string& t = text(state.range(0));
  const Document empty = emptyDoc();
  size_t requestCount = 0;
  for (auto _ : state) {
    auto requests = skrib::mdconv::MarkdownToRequests(t, empty);
    auto lowered = skrib::google::lower(empty, *requests);
    requestCount = lowered->size();
    benchmark::DoNotOptimize(lowered);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["requests"] = double(requestCount);
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(state.iterations() * int64_t(t.size()));
  state.SetLabel(state.range(0) == 0 ? "1 MB of tables" : state.range(0) == 1 ? "a 2,000-row table" : "1 MB of prose");
}

}  // namespace

BENCHMARK(BM_TableOneCellChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRowAdded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushIntoNewDoc)->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
