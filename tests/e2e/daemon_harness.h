// The pieces the sync end-to-end tests share: the emulator as a child
// process with its test-control API, a signed-in device with its own
// configuration folder, and `skrib run` started for that device.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "google/document.h"
#include "mdconv/mdconv.h"
#include "testutil/run_process.h"
#include "testutil/temp_dir.h"

namespace skrib::e2e {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Whether a call was one of the daemon's looks for Doc edits: the Drive
// changes feed, or a read of a Doc's revision alone.
inline bool IsLook(const json& call) {
  return call["route"].get<std::string>().starts_with("drive.") ||
         (call["route"] == "docs.get" && call.value("fields", "") == "revisionId");
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
// Written in place, as an editor that saves into the file does.
inline void WriteInPlace(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
// Written to a temporary file that is then renamed over `path`, as Vim and
// Emacs save.
inline void SaveByRename(const std::string& path, const std::string& text) {
  std::string temp = path + ".swp~";
  WriteInPlace(temp, text);
  std::rename(temp.c_str(), path.c_str());
}

// The daemon's output without the time that starts each of its lines when
// it does not write to a terminal: "2025-03-01T14:05:09+01:00 ".
inline std::string Untimed(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string_view line(text.data() + at, end - at);
    size_t space = line.find(' ');
    if (space >= 25 && space <= 26 && line.size() > 10 && line[4] == '-' && line[10] == 'T') {
      line.remove_prefix(space + 1);
    }
    out.append(line);
    at = end;
  }
  return out;
}

// Whether every line of the text starts with the time.
inline ::testing::AssertionResult AllTimed(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (Untimed(line + "\n") == line + "\n") return ::testing::AssertionFailure() << "untimed: " << line;
  }
  return ::testing::AssertionSuccess();
}

// How many times `needle` occurs in `text`.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// One emulator on a free loopback port, stopped at the end.
class Emulator {
 public:
  explicit Emulator(std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), {"--port", "0"});
    child_ = std::make_unique<testutil::Child>(SKRIB_EMULATOR_BIN,
                                               testutil::RunOptions{.args = flags, .time_limit = 600s});
    if (!child_->WaitForOutput("\n", 20s)) throw std::runtime_error("emulator did not start: " + child_->Err());
    std::string out = child_->Out();
    base_ = out.substr(0, out.find('\n'));
    http_ = std::make_unique<httplib::Client>(base_);
    http_->set_read_timeout(30, 0);
  }
  ~Emulator() {
    child_->Signal(SIGTERM);
    child_->Wait(10s);
  }

  const std::string& base() const { return base_; }

  json Call(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
            int wantStatus = 0) {
    httplib::Result r = method == "GET"      ? http_->Get(path.c_str())
                        : method == "DELETE" ? http_->Delete(path.c_str())
                        : method == "PUT"    ? http_->Put(path.c_str(), body ? body->dump() : "{}", "application/json")
                                             : http_->Post(path.c_str(), body ? body->dump() : "{}", "application/json");
    if (!r) throw std::runtime_error(method + " " + path + ": no answer");
    if (wantStatus ? r->status != wantStatus : (r->status < 200 || r->status > 299)) {
      throw std::runtime_error(method + " " + path + ": " + std::to_string(r->status) + " " + r->body);
    }
    if (r->body.empty() || r->get_header_value("Content-Type").find("json") == std::string::npos) return json();
    return json::parse(r->body);
  }

  // Signs a new device in, as the Approve button does; its device token.
  std::string SignIn(const std::string& deviceID) {
    httplib::Params form{{"cb", "http://127.0.0.1:9/cb"}, {"did", deviceID}, {"label", "e2e " + deviceID}};
    auto r = http_->Post("/cli/approve", form);
    if (!r) throw std::runtime_error("sign-in: no answer");
    std::string location = r->get_header_value("Location");
    size_t at = location.find("token=");
    if (at == std::string::npos) throw std::runtime_error("sign-in: " + std::to_string(r->status) + " " + location);
    std::string token = location.substr(at + 6);
    return token.substr(0, token.find('&'));
  }

  // A Doc of plain paragraphs, one per line; the empty text makes an empty
  // Doc.
  std::string CreateDoc(const std::string& text) {
    return Call("POST", "/emulator/documents", json{{"text", text}})["documentId"];
  }
  std::string CreateDocJSON(const json& doc) { return Call("POST", "/emulator/documents", doc)["documentId"]; }
  google::Document Document(const std::string& docID) {
    auto r = http_->Get(("/emulator/documents/" + docID).c_str());
    if (!r || r->status != 200) throw std::runtime_error("get document " + docID);
    auto doc = google::ParseDocument(r->body);
    if (!doc) throw std::runtime_error("parse document: " + doc.error().message());
    return *doc;
  }
  // The Doc as Markdown, or its Unsupported message.
  std::string Markdown(const std::string& docID) {
    auto md = mdconv::DocToMarkdown(Document(docID));
    return md ? *md : md.error().Error();
  }
  std::string Revision(const std::string& docID) { return Document(docID).RevisionID; }
  void Edit(const std::string& docID, const json& edit) {
    Call("POST", "/emulator/documents/" + docID + "/edit", edit);
  }
  // Appends a paragraph at the end of the Doc, as someone typing there. The
  // end is where it was when read: should a write land in between (one held
  // back from a killed daemon, say), the Doc is read again.
  void Append(const std::string& docID, const std::string& text) {
    for (;;) {
      google::Document d = Document(docID);
      int64_t end = d.Body->Content.back().EndIndex;
      json edit{{"revision", d.RevisionID},
                {"edits", json::array({{{"action", "insertText"}, {"index", end - 1}, {"text", "\n" + text}}})}};
      auto r = http_->Post(("/emulator/documents/" + docID + "/edit").c_str(), edit.dump(), "application/json");
      if (!r) throw std::runtime_error("append to " + docID + ": no answer");
      if (r->status == 200) return;
      if (r->status != 409) throw std::runtime_error("append to " + docID + ": " + std::to_string(r->status) + " " + r->body);
    }
  }
  void Fault(const json& fault) { Call("POST", "/emulator/faults", fault); }
  // Whether every armed fault has met its calls: a delay is used up the
  // moment the call it holds back arrives.
  bool FaultsUsedUp() { return Call("GET", "/emulator/faults")["faults"].empty(); }
  json Reports() { return Call("GET", "/emulator/reports")["reports"]; }
  // The status reports of the pair (of every pair when empty).
  size_t StatusReports(const std::string& syncID = "") {
    size_t n = 0;
    for (const auto& r : Reports()) n += r["kind"] == "status" && (syncID.empty() || r["sync_id"] == syncID);
    return n;
  }
  // How many times the Doc was read since the call log was last cleared:
  // each reconcile reads it, while only a pass that changes something is
  // reported.
  size_t DocReads(const std::string& docID) {
    size_t n = 0;
    for (const auto& call : Calls("docs.get")) {
      n += !IsLook(call) && call["path"].get<std::string>().ends_with("/" + docID);
    }
    return n;
  }
  json Calls(const std::string& route = "") {
    return Call("GET", "/emulator/calls" + (route.empty() ? "" : "?route=" + route))["calls"];
  }
  void ClearCalls() { Call("DELETE", "/emulator/calls"); }

 private:
  std::unique_ptr<testutil::Child> child_;
  std::string base_;
  std::unique_ptr<httplib::Client> http_;
};

// A signed-in computer: a configuration folder with its credentials, a folder
// for its Markdown files, and the pairs it links.
class Device {
 public:
  Device(Emulator& emu, std::string id) : emu_(emu), id_(std::move(id)) {
    token_ = emu.SignIn(id_);
    std::string dir = home_.path() + "/skrib";
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/credentials.json")
        << json{{"api_base", emu.base()}, {"device_token", token_}, {"device_id", id_}}.dump(2);
    mkdir(files().c_str(), 0755);
  }

  const std::string& id() const { return id_; }
  const std::string& token() const { return token_; }
  std::string home() const { return home_.path(); }
  std::string files() const { return home_.path() + "/notes"; }
  std::string path(const std::string& name) const { return files() + "/" + name; }

  // Registers a pair with the backend only, as another computer or a
  // backend of its own accord would; this computer does not sync it. Its
  // sync ID.
  std::string Register(const std::string& localPath, const std::string& docID) {
    httplib::Client c(emu_.base());
    c.set_bearer_token_auth(token_.c_str());
    json body{{"local_path", localPath}, {"google_doc_id", docID}};
    auto r = c.Post("/api/syncs", body.dump(), "application/json");
    if (!r || r->status != 201) throw std::runtime_error("link " + localPath);
    return json::parse(r->body)["sync"]["id"];
  }
  // Registers a pair and records it on this computer, as `skrib add` does;
  // its sync ID.
  std::string Link(const std::string& localPath, const std::string& docID) {
    std::string id = Register(localPath, docID);
    std::string dir = home_.path() + "/skrib/links";
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/" + id + ".json")
        << json{{"sync_id", id}, {"local_path", localPath}, {"doc_id", docID}}.dump(2);
    return id;
  }
  // Writes the file and links it to the Doc.
  std::string Link(const std::string& name, const std::string& text, const std::string& docID) {
    WriteInPlace(path(name), text);
    return Link(path(name), docID);
  }

  std::string Snapshot(const std::string& syncID) const {
    return ReadAll(home_.path() + "/skrib/state/" + syncID + ".json");
  }

  // `skrib run` with these flags, for this device, against the emulator.
  std::unique_ptr<testutil::Child> Run(std::vector<std::string> flags = {}) const {
    flags.insert(flags.begin(), "run");
    return std::make_unique<testutil::Child>(
        SKRIB_BIN, testutil::RunOptions{.args = flags,
                                        .env = {{"SKRIB_CONFIG_HOME", home_.path()},
                                                {"HOME", home_.path()},
                                                {"SKRIB_DOCS_BASE", emu_.base()},
                                                {"SKRIB_API_BASE", emu_.base()}},
                                        .time_limit = 300s});
  }

  // One pass: starts the daemon, waits for its watching line and then for
  // the reconciles that the initial pass's own file writes set off (their
  // events are queued by then), stops it with Ctrl-C and returns what it
  // printed.
  testutil::RunResult RunOnce() const {
    auto child = Run();
    if (!child->WaitForOutput("watching ", 120s)) {
      child->Signal(SIGKILL);
      auto r = child->Wait();
      throw std::runtime_error("no watching line: " + r.out + r.err);
    }
    // Quiet: nothing printed and no call to the emulator (a reconcile that
    // finds nothing to do only reads the Doc) for half a second.
    std::string seen = child->Out();
    size_t calls = emu_.Calls().size();
    for (int quiet = 0, i = 0; quiet < 10 && i < 600; ++i) {
      std::this_thread::sleep_for(50ms);
      std::string now = child->Out();
      size_t nowCalls = emu_.Calls().size();
      quiet = now == seen && nowCalls == calls ? quiet + 1 : 0;
      seen = now;
      calls = nowCalls;
    }
    child->Signal(SIGINT);
    testutil::RunResult r = child->Wait(20s);
    r.out = Untimed(r.out);
    r.err = Untimed(r.err);
    return r;
  }

 private:
  Emulator& emu_;
  std::string id_;
  std::string token_;
  testutil::TempDir home_;
};

// The line the daemon prints for a pair's outcome: "pushed to the Doc",
// "pulled from the Doc", "merged edits from both sides", "back in sync", or a
// problem ("unsupported", "error") with its detail.
inline std::string Line(const std::string& name, const std::string& what, const std::string& detail = "") {
  return "• " + name + ": " + what + (detail.empty() ? "" : " — " + detail) + "\n";
}
inline const std::string kPushed = "pushed to the Doc";
inline const std::string kPulled = "pulled from the Doc";
inline const std::string kMerged = "merged edits from both sides";
// The line of a pair refused for what the dialect cannot say, "<reason>
// (<place>)".
inline std::string Refused(const std::string& name, const std::string& reasonAndPlace) {
  return Line(name, reasonAndPlace + " is outside the Markdown that skrib syncs",
              "rewrite or remove it; skrib help dialect lists what syncs");
}

// The lines printed for one pair's reconciles, in order.
inline std::vector<std::string> LinesFor(const std::string& out, const std::string& name) {
  std::vector<std::string> lines;
  const std::string prefix = "• " + name + ": ";
  for (size_t at = 0; at < out.size();) {
    size_t nl = out.find('\n', at);
    size_t end = nl == std::string::npos ? out.size() : nl + 1;
    if (out.compare(at, prefix.size(), prefix) == 0) lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The pair's only line is `want` (the initial pass; empty: a pass that
// found both sides in step says nothing); the reconcile of the engine's own
// write to the file must find nothing to do, so it says nothing either.
inline ::testing::AssertionResult FirstPass(const std::string& out, const std::string& name, const std::string& want) {
  auto lines = LinesFor(out, name);
  std::vector<std::string> wanted;
  if (!want.empty()) wanted.push_back(want);
  if (lines != wanted) return ::testing::AssertionFailure() << "want only \"" << want << "\" in\n" << out;
  return ::testing::AssertionSuccess();
}

// The canonical form of a Markdown text, or its Unsupported message.
// A file holding `text` linked to a new empty Doc for each way the service
// may let inserted text inherit styles and merged paragraphs keep theirs,
// named <stem>_<insert>_<merge>.md: the (file, Doc) pairs.
inline std::vector<std::pair<std::string, std::string>> LinkInEveryMode(Emulator& emu, Device& dev,
                                                                        const std::string& stem,
                                                                        const std::string& text) {
  const std::pair<const char*, const char*> modes[] = {
      {"before", "first"}, {"before", "second"}, {"after", "first"}, {"after", "second"}};
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto [insert, merge] : modes) {
    const std::string docID = emu.CreateDoc("");
    emu.Call("PUT", "/emulator/documents/" + docID + "/modes", json{{"insertStyle", insert}, {"mergeStyle", merge}});
    const std::string name = stem + "_" + insert + "_" + merge + ".md";
    dev.Link(name, text, docID);
    pairs.emplace_back(name, docID);
  }
  return pairs;
}

inline std::string Canonical(const std::string& md) {
  auto c = mdconv::Canonicalize(md);
  return c ? *c : c.error().Error();
}

}  // namespace skrib::e2e
