// What the program pushes into a Doc reads back unchanged. For every text of
// the Markdown corpus that Canonicalize accepts, and for Docs that start out
// empty, full of other content, with blank paragraphs between blocks, or
// ending in a list, a quote, code or a bold run: the block edits of
// MarkdownToRequests, lowered and sent as one batch update to the emulator
// (which applies them as the Docs service does), leave a Doc whose Markdown is
// exactly the text. Under each way the service may let inserted text inherit
// styles and merged paragraphs keep theirs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "blocks/blocks.h"
#include "google/document.h"
#include "google/lower.h"
#include "mdconv/mdconv.h"
#include "mdconv/spaces_outside.h"
#include "testutil/run_process.h"

// The emulator is the applier: without it there is nothing to test here.
#ifdef SKRIB_EMULATOR_BIN

namespace skrib::e2e {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

struct Mode {
  const char* insertStyle;
  const char* mergeStyle;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.insertStyle << "/" << m.mergeStyle; }

// The emulator as the Docs API: Docs made through its test-control API, the
// edits sent through the API's own batchUpdate with an access token.
class DocsService {
 public:
  DocsService() {
    child_ = std::make_unique<testutil::Child>(
        SKRIB_EMULATOR_BIN,
        testutil::RunOptions{.args = {"--port", "0", "--write-quota", "0", "--read-quota", "0"}, .time_limit = 900s});
    if (!child_->WaitForOutput("\n", 20s)) throw std::runtime_error("emulator did not start: " + child_->Err());
    std::string out = child_->Out();
    http_ = std::make_unique<httplib::Client>(out.substr(0, out.find('\n')));
    http_->set_read_timeout(30, 0);
    // A device signs in as the Approve button does; its token buys the
    // access token that the Docs API wants.
    auto approved = http_->Post(
        "/cli/approve", httplib::Params{{"cb", "http://127.0.0.1:9/cb"}, {"did", "invariant"}, {"label", "invariant"}});
    if (!approved) throw std::runtime_error("sign-in: no answer");
    std::string location = approved->get_header_value("Location");
    std::string device = location.substr(location.find("token=") + 6);
    device = device.substr(0, device.find('&'));
    auto token =
        http_->Post("/api/token", httplib::Headers{{"Authorization", "Bearer " + device}}, "{}", "application/json");
    if (!token || token->status != 200)
      throw std::runtime_error("access token: " + (token ? token->body : "no answer"));
    auth_ = {{"Authorization", "Bearer " + json::parse(token->body)["access_token"].get<std::string>()}};
  }
  ~DocsService() {
    child_->Signal(SIGTERM);
    child_->Wait(10s);
  }

  std::string Create(json doc, Mode mode) {
    doc["modes"] = {{"insertStyle", mode.insertStyle}, {"mergeStyle", mode.mergeStyle}};
    auto r = http_->Post("/emulator/documents", doc.dump(), "application/json");
    if (!r || r->status != 201) throw std::runtime_error("create: " + (r ? r->body : "no answer"));
    return json::parse(r->body)["documentId"];
  }

  google::Document Get(const std::string& id) {
    auto r = http_->Get(("/emulator/documents/" + id).c_str());
    if (!r || r->status != 200) throw std::runtime_error("get " + id);
    auto doc = google::ParseDocument(r->body);
    if (!doc) throw std::runtime_error(doc.error().message());
    return *doc;
  }

  // Brings the Doc to `markdown`; "" on success, else what went wrong.
  std::string Push(const std::string& id, const std::string& markdown) {
    google::Document doc = Get(id);
    auto requests = mdconv::MarkdownToRequests(markdown, doc);
    if (!requests) return requests.error().Error();
    auto lowered = google::lower(doc, *requests);
    if (!lowered) return lowered.error().message();
    if (lowered->empty()) return "";
    json body = {{"requests", *lowered}};
    auto r = http_->Post(("/v1/documents/" + id + ":batchUpdate").c_str(), auth_, body.dump(), "application/json");
    if (!r) return "batchUpdate: no answer";
    if (r->status != 200) return "batchUpdate " + std::to_string(r->status) + ": " + r->body;
    return "";
  }

  std::string Markdown(const std::string& id) {
    auto md = mdconv::DocToMarkdown(Get(id));
    return md ? *md : md.error().Error();
  }

 private:
  std::unique_ptr<testutil::Child> child_;
  std::unique_ptr<httplib::Client> http_;
  httplib::Headers auth_;
};

// Docs JSON, as documents.get writes it, for the starting Docs.
json run(const std::string& text, json style = json::object()) {
  return {{"textRun", {{"content", text}, {"textStyle", style}}}};
}
json para(std::vector<json> runs, json paragraphStyle = {{"namedStyleType", "NORMAL_TEXT"}}) {
  runs.push_back(run("\n"));
  return {{"paragraph", {{"elements", runs}, {"paragraphStyle", paragraphStyle}}}};
}
json p(const std::string& text) { return para({run(text)}); }
json item(const std::string& list, int level, const std::string& text) {
  json e = p(text);
  e["paragraph"]["bullet"] = {{"listId", list}, {"nestingLevel", level}};
  return e;
}
const json kMono = {{"weightedFontFamily", {{"fontFamily", "Roboto Mono"}, {"weight", 400}}}};
json code(const std::string& line) {
  json e = para({run(line, kMono)});
  e["paragraph"]["elements"].back()["textRun"]["textStyle"] = kMono;
  return e;
}
json quote(const std::string& text) {
  return para({run(text)}, {{"namedStyleType", "NORMAL_TEXT"}, {"indentStart", {{"magnitude", 36}, {"unit", "PT"}}}});
}
// A rule as this program writes it (an empty paragraph with a bottom
// border) and as a person inserts it (a rule element).
json borderedRule() {
  return para({}, {{"namedStyleType", "NORMAL_TEXT"},
                   {"borderBottom",
                    {{"color", {{"color", {{"rgbColor", {{"red", 0.6}, {"green", 0.6}, {"blue", 0.6}}}}}}},
                     {"width", {{"magnitude", 1}, {"unit", "PT"}}},
                     {"padding", {{"magnitude", 1}, {"unit", "PT"}}},
                     {"dashStyle", "SOLID"}}}});
}
json ruleElement() { return para({{{"horizontalRule", json::object()}}}); }
json bulletList() {
  json levels = json::array();
  const char* symbols[] = {"\u25cf", "\u25cb", "\u25a0"};
  for (int n = 0; n < 9; ++n) {
    levels.push_back({{"glyphSymbol", symbols[n % 3]},
                      {"glyphFormat", "%" + std::to_string(n)},
                      {"indentStart", {{"magnitude", 36 + 36 * n}, {"unit", "PT"}}},
                      {"indentFirstLine", {{"magnitude", 18 + 36 * n}, {"unit", "PT"}}}});
  }
  return {{"listProperties", {{"nestingLevels", levels}}}};
}
json docOf(std::vector<json> content, bool withList = false) {
  json doc = {{"title", "start"}, {"body", {{"content", content}}}};
  if (withList) doc["lists"] = {{"kix.start", bulletList()}};
  return doc;
}

struct Start {
  const char* name;
  json doc;
};

std::vector<Start> startingDocs() {
  return {
      {"empty", docOf({})},
      {"other content",
       docOf({para({run("Old title")}, {{"namedStyleType", "HEADING_1"}}),
              para({run("Some old text with "), run("bold", {{"bold", true}})}), item("kix.start", 0, "old item"),
              item("kix.start", 1, "old nested"), code("old code"), quote("old quote"), p("The end.")},
             true)},
      {"blank paragraphs between blocks", docOf({p(""), p("first"), p(""), p("   "), p("second"), p("\u000b"),
                                                 item("kix.start", 0, "item"), p(""), code("x"), p(""), p("")},
                                                true)},
      {"ending in a list", docOf({p("intro"), item("kix.start", 0, "one"), item("kix.start", 1, "two")}, true)},
      {"ending in a quote", docOf({p("intro"), quote("said"), quote("")})},
      {"ending in code", docOf({p("intro"), code("a"), code("")})},
      {"ending in a bold run", docOf({p("intro"), para({run("tail "), run("bold", {{"bold", true}})})})},
      {"ending in a struck bold italic run",
       docOf({p("intro"), para({run("tail "), run("struck", {{"strikethrough", true}}),
                                run("loud", {{"bold", true}, {"italic", true}})})})},
      {"ending in an aligned table",
       docOf({p("intro"), code("\u200b\u200blang: table"), code("| a   |"), code("| :-- |")})},
      {"holding rules", docOf({borderedRule(), p("intro"), ruleElement(), p("middle"), borderedRule(), p("end")})},
      {"ending in a rule", docOf({p("intro"), borderedRule()})},
  };
}

// Texts that reach the places where a Doc and Markdown differ most: blocks
// of one kind side by side, empty lines and items, inline code alone, code
// that looks like a table, spans a Doc would merge or drop, characters above
// U+FFFF, soft breaks.
const char* const kHardCases[] = {
    "- a\n\n- b\n",
    "1. a\n\n1. b\n\n- c\n\n- d\n",
    "> a\n\n> b\n",
    "```\nx\n```\n\n```sh\ny\n```\n\n| a   |\n| --- |\n\n| b   |\n| --- |\n| 1   |\n",
    "```\n\nfirst\n\n\nlast\n\n```\n",
    "```\n| a |\n| - |\n```\n",
    "```\n```\n\n```go\n```\n\n```\n\n```\n",
    "`only code`\n\n> `quoted code`\n\n- `item code`\n\n# `heading code`\n",
    "**a****b**, *c**d*, `e``f` and [g](https://u)[h](https://u)\n",
    "Empty: ``, **** and [](https://x), ``**``\n",
    "- \n- a\n  - \n\n1. \n",
    "> \n> a\n> \n",
    "Emoji \U0001F600 and \U0001D11E, tabs\tinside\n\n```\n\tindented \U0001F600\n```\n",
    "soft\vbreak\n\n- item\vtwo\n",
    "[only a link](https://y)\n",
    "intro\n\n- x\n  - y\n",
    "intro\n\n```\nx\n\n```\n",
    "intro\n\n> x\n> \n",
    "intro\n\n**bold end**\n",
    "###### six\n\n# one\n\ntext under\n",
    // All nine list levels, down and back up, after a list starting one in.
    "  - one in\n    - two in\n\n- 0\n  - 1\n    - 2\n      - 3\n        - 4\n          - 5\n            - 6\n"
    "              - 7\n                - 8\n    - 2\n- 0\n",
    "- `data` {string|Buffer}\n- a | b\n\n> c | d\n",
    // Zero width spaces of the user's own, where a Doc could take them for
    // boundary marks.
    "\u200b\n\n**a**\u200b**b**, `\u200b`, *\u200b\u200b*\u200b\n\n- \u200b\n",
    // Strikethrough and bold italic wherever spans stand, side by side and
    // beside the other formats.
    "~~gone~~ and ***loud*** then **b***i* and ~~a~~~~b~~\n\n- ~~item~~\n  - ***deep***\n\n> ~~q~~ ***r***\n\n"
    "# ~~h~~ ***i***\n",
    // Aligned tables, and code that holds one or holds the line that marks one.
    "| l   | r   | c   | n   |\n| :-- | --: | :-: | --- |\n| 1   | 2   | 3   | 4   |\n\n"
    "```\n| a |\n|:--|\n```\n\n| a   |\n| :-- |\n\n```\n\u200b\u200blang: table\n| a |\n| :-- |\n```\n",
    // Rules first, last, side by side and between every other kind.
    "---\n\n---\n\n# h\n\n---\n",
    "- a\n\n---\n\n> q\n\n---\n\n```\nc\n```\n\n---\n\n| a |\n| - |\n\n---\n\n1. n\n",
    "intro\n\n---\n",
    "---\n\nbody\n\n---\n",
    // Front matter and references stay in the file; the Doc gets inline links.
    "---\ntitle: t\n---\n\nSee [a][x] and [x].\n\n[x]: https://x\n",
    // Badges stay in the file; the Doc gets the title and the text.
    "[![ci](https://i/c.svg)](https://c)\n\n# name ![v][x]\n\nText\n\n[x]: https://x\n",
};

// Every text to push, by name: the corpus files that Canonicalize accepts
// and the hard cases, all in canonical form.
std::vector<std::pair<std::string, std::string>> texts() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : std::filesystem::directory_iterator(SKRIB_SOURCE_DIR "/tests/data/markdown")) {
    if (e.path().extension() != ".md") continue;
    auto text = ReadFile(e.path().string());
    if (!text) continue;
    auto canonical = mdconv::Canonicalize(*text);
    if (canonical) out.emplace_back(e.path().filename().string(), *canonical);
  }
  std::sort(out.begin(), out.end());
  for (size_t k = 0; k < std::size(kHardCases); ++k) {
    auto canonical = mdconv::Canonicalize(kHardCases[k]);
    if (!canonical) throw std::runtime_error("hard case " + std::to_string(k) + ": " + canonical.error().Error());
    out.emplace_back("hard case " + std::to_string(k), *canonical);
  }
  return out;
}

// Texts holding characters that the service strips from inserted text are
// refused before anything is sent; a Doc could never read back as them.
const std::set<std::string> kRefused = {"cr_only.md"};
bool undeliverable(const std::string& pushed) {
  return pushed.starts_with("Unsupported: control character") ||
         pushed.starts_with("Unsupported: private-use character");
}

std::string joinBlocks(const std::vector<std::string>& blocks) {
  std::string out;
  for (const auto& b : blocks) out += (out.empty() ? "" : "\n\n") + b;
  return out.empty() ? out : out + "\n";
}

// Earlier versions of a text: an edit at its start, in its middle and at its
// end, each as a Doc would hold it before the text is pushed.
std::vector<std::pair<std::string, std::string>> earlierVersions(const std::string& text) {
  std::vector<std::string> blocks;
  for (const auto& b : blocks::Split(text)) blocks.push_back(b.Text);
  std::vector<std::pair<std::string, std::string>> out;
  auto with = [&](const char* name, std::vector<std::string> changed) {
    std::string version = joinBlocks(changed);
    if (auto canonical = mdconv::Canonicalize(version); canonical && *canonical != text)
      out.emplace_back(name, *canonical);
  };
  std::vector<std::string> v = blocks;
  v.insert(v.begin(), "An earlier first paragraph.");
  with("a paragraph before the start", v);
  if (!blocks.empty()) {
    v = blocks;
    v.erase(v.begin());
    with("the first block missing", v);
    v = blocks;
    v[v.size() / 2] = "- an earlier middle\n- in a list";
    with("a different middle", v);
    v = blocks;
    v.back() = "> An earlier ending.";
    with("a different ending", v);
    v = blocks;
    v.push_back("```\nlater code\n```");
    with("code after the end", v);
  }
  return out;
}

class DocsInvariant : public ::testing::TestWithParam<Mode> {
 protected:
  static void SetUpTestSuite() { service_ = new DocsService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static DocsService* service_;
};
DocsService* DocsInvariant::service_ = nullptr;

// The outcome of pushing `text` into Doc `id`: "" when it reads back as
// `text` (emphasis with edge spaces comes back with the spaces outside its
// markers), else what happened.
std::string pushAndRead(DocsService& service, const std::string& id, const std::string& name, const std::string& text,
                        std::set<std::string>& refused) {
  std::string before = service.Markdown(id);
  std::string pushed = service.Push(id, text);
  if (undeliverable(pushed)) {
    refused.insert(name);
    std::string after = service.Markdown(id);
    return after == before ? "" : "refused, yet the Doc changed:\n" + after;
  }
  if (!pushed.empty()) return "push failed: " + pushed;
  std::string got = service.Markdown(id);
  return got == mdconv::detail::asReadFromDoc(text) ? "" : "read back as:\n" + got;
}

void report(const std::vector<std::string>& failures, const std::set<std::string>& refused) {
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; the first: " << (failures.empty() ? "" : failures[0]);
  for (size_t i = 1; i < failures.size() && i < 20; ++i) ADD_FAILURE() << failures[i];
  EXPECT_EQ(refused, kRefused);
}

TEST_P(DocsInvariant, EveryTextReadsBackFromEveryStartingDoc) {
  const auto all = texts();
  ASSERT_GT(all.size(), 40u);
  std::vector<std::string> failures;
  std::set<std::string> refused;
  for (const Start& start : startingDocs()) {
    for (const auto& [name, text] : all) {
      std::string id = service_->Create(start.doc, GetParam());
      if (std::string bad = pushAndRead(*service_, id, name, text, refused); !bad.empty()) {
        failures.push_back(name + " into a Doc " + start.name + ": " + bad);
      }
    }
  }
  report(failures, refused);
}

TEST_P(DocsInvariant, PushingOverAnEarlierVersion) {
  std::vector<std::string> failures;
  std::set<std::string> refused;
  for (const auto& [name, text] : texts()) {
    for (const auto& [change, earlier] : earlierVersions(text)) {
      std::string id = service_->Create(docOf({}), GetParam());
      std::string bad = pushAndRead(*service_, id, name, earlier, refused);
      if (bad.empty()) bad = pushAndRead(*service_, id, name, text, refused);
      if (!bad.empty()) failures.push_back(name + " over " + change + ": " + bad);
    }
  }
  report(failures, refused);
}

// A second push of the text as the Doc reads it finds nothing to change.
TEST_P(DocsInvariant, APushedTextNeedsNoSecondPush) {
  for (const auto& [name, text] : texts()) {
    if (kRefused.count(name)) continue;
    SCOPED_TRACE(name);
    std::string id = service_->Create(startingDocs()[1].doc, GetParam());
    ASSERT_EQ(service_->Push(id, text), "");
    auto requests = mdconv::MarkdownToRequests(*mdconv::detail::asReadFromDoc(text), service_->Get(id));
    ASSERT_TRUE(requests) << requests.error().Error();
    EXPECT_TRUE(requests->empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DocsInvariant,
                         ::testing::Values(Mode{"before", "first"}, Mode{"before", "second"}, Mode{"after", "first"},
                                           Mode{"after", "second"}),
                         [](const auto& info) {
                           return std::string(info.param.insertStyle) + "_" + info.param.mergeStyle;
                         });

}  // namespace
}  // namespace skrib::e2e

#endif  // SKRIB_EMULATOR_BIN
