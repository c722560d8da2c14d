// The Docs side of a sync on dialect text of 100 KB and 1 MB held in a Doc:
// reading the Doc as Markdown, computing the block edits for one changed
// block and for a whole text pushed into an empty Doc, and lowering them into
// the batch-update requests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>

#include "base/text.h"
#include "blocks/blocks.h"
#include "google/lower.h"
#include "markdown_gen.h"
#include "placed_doc.h"
#include "mdconv/mdconv.h"
#include "mdconv/structural.h"

namespace {

using skrib::google::Document;

const std::string& canonicalText(int64_t bytes) {
  static std::map<int64_t, std::string> texts;
  auto [it, fresh] = texts.try_emplace(bytes);
  if (fresh) it->second = *skrib::mdconv::Canonicalize(skrib::bench::dialectText(size_t(bytes), 7));
  return it->second;
}

// A Doc holding `markdown` as the program writes it, positions filled in.
Document docHolding(const std::string& markdown) {
  auto requests = skrib::mdconv::MarkdownToRequests(markdown, Document{});
  Document doc;
  doc.Body.emplace();
  doc.Body->Content.emplace_back().SectionBreak.emplace();
  doc.Body->Content.back().EndIndex = 1;
  int64_t pos = 1;
  if (requests->empty()) {
    auto& e = doc.Body->Content.emplace_back();
    e.StartIndex = 1;
    e.EndIndex = 2;
    e.Paragraph.emplace().Elements.emplace_back().TextRun.emplace().Content.push_back('\n');
    return doc;
  }
  for (auto& e : requests->front().InsertBlocks->New) {
    skrib::bench::place(e, pos);
    doc.Body->Content.push_back(std::move(e));
  }
  return doc;
}

const Document& docOf(int64_t bytes) {
  static std::map<int64_t, Document> docs;
  auto [it, fresh] = docs.try_emplace(bytes);
  if (fresh) it->second = docHolding(canonicalText(bytes));
  return it->second;
}

// The text with its middle block changed.
void BM_DocToMarkdown(benchmark::State& state) {
  const Document& doc = docOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(skrib::mdconv::DocToMarkdown(doc));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RequestsForOneChangedBlock(benchmark::State& state) {
  const Document& doc = docOf(state.range(0));
  const std::string target = skrib::bench::oneBlockChanged(canonicalText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(skrib::mdconv::MarkdownToRequests(target, doc));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LowerOneChangedBlock(benchmark::State& state) {
  const Document& doc = docOf(state.range(0));
  const std::string target = skrib::bench::oneBlockChanged(canonicalText(state.range(0)));
  auto requests = *skrib::mdconv::MarkdownToRequests(target, doc);
  for (auto _ : state) benchmark::DoNotOptimize(skrib::google::lower(doc, requests));
}

void BM_PushIntoEmptyDoc(benchmark::State& state) {
  const std::string& text = canonicalText(state.range(0));
  Document empty = docHolding("");
  for (auto _ : state) {
    auto requests = skrib::mdconv::MarkdownToRequests(text, empty);
    benchmark::DoNotOptimize(skrib::google::lower(empty, *requests));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A word in the middle of the text: the first word of plain letters in a
// paragraph block at or after the middle block, rewritten by `change`.
template <typename Change>
std::string oneWordChanged(const std::string& text, Change change) {
  auto blocks = skrib::blocks::Split(text);
  for (size_t i = blocks.size() / 2; i < blocks.size(); ++i) {
    std::string& t = blocks[i].Text;
    if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) continue;
    for (size_t at = t.find(' '); at != std::string::npos; at = t.find(' ', at + 1)) {
      size_t end = t.find_first_of(" \n", at + 1);
      if (end == std::string::npos) break;
      std::string word = t.substr(at + 1, end - at - 1);
      if (word.size() < 3 || !std::all_of(word.begin(), word.end(), [](char c) { return std::isalpha(c & 0xFF); })) {
        continue;
      }
      t.replace(at + 1, word.size(), change(word));
      std::string out;
      for (const auto& b : blocks) out += (out.empty() ? "" : "\n\n") + b.Text;
      return out + "\n";
    }
  }
  return text;
}

// What one edit sends, as counters: Docs requests, bytes of the batch-update
// body, and characters deleted plus inserted; the whole_ figures are those of
// replacing the changed block whole, as every edit was sent before blocks
// were edited in place. The label names the kinds of request sent, beside
// what the edit should send.
template <typename Change>
void editFigures(benchmark::State& state, std::string_view goal, Change change) {
  const Document& doc = docOf(state.range(0));
  auto requests = *skrib::mdconv::MarkdownToRequests(oneWordChanged(canonicalText(state.range(0)), change), doc);
  auto figures = [&](const std::vector<nlohmann::json>& lowered, const char* prefix) {
    int64_t chars = 0;
    for (const auto& r : lowered) {
      if (r.contains("deleteContentRange")) {
        const auto& range = r["deleteContentRange"]["range"];
        chars += range["endIndex"].get<int64_t>() - range["startIndex"].get<int64_t>();
      } else if (r.contains("insertText")) {
        chars += skrib::Utf16Length(r["insertText"]["text"].get<std::string>());
      }
    }
    std::string p(prefix);
    state.counters[p + "requests"] = double(lowered.size());
    state.counters[p + "bytes"] = double(nlohmann::json{{"requests", lowered}}.dump().size());
    state.counters[p + "chars"] = double(chars);
  };
  figures(*skrib::google::lower(doc, requests, {.inPlace = false}), "whole_");
  std::string sent;
  const auto inPlace = skrib::google::lower(doc, requests);
  for (const auto& r : *inPlace) {
    for (const auto& [kind, _] : r.items()) sent += (sent.empty() ? "" : " ") + kind;
  }
  state.SetLabel("sends " + sent + "; goal: " + std::string(goal));
  for (auto _ : state) {
    auto lowered = skrib::google::lower(doc, requests);
    benchmark::DoNotOptimize(lowered);
    state.PauseTiming();
    figures(*lowered, "");
    state.ResumeTiming();
  }
}

void BM_EditOneWord(benchmark::State& state) {
  editFigures(state, "one small replace (delete, insert, the inserted text's style)",
              [](const std::string&) { return std::string("altered"); });
}

void BM_MakeOneWordBold(benchmark::State& state) {
  editFigures(state, "one updateTextStyle, no text", [](const std::string& word) { return "**" + word + "**"; });
}

BENCHMARK(BM_DocToMarkdown)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestsForOneChangedBlock)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerOneChangedBlock)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushIntoEmptyDoc)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditOneWord)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeOneWordBold)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
