// The reconciliation of one pair on in-memory fakes: a Docs client that
// serves scripted documents and records batch updates, a recording status
// reporter and a fixed clock. Files and snapshots are real, in a temporary
// configuration folder.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/text.h"
#include "blocks/blocks.h"
#include "state/state.h"
#include "syncengine/local_files.h"
#include "syncengine/syncengine.h"
#include "testutil/doc_builder.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"

namespace skrib::syncengine {

using google::Document;

// A Doc of plain paragraphs, one per text ("# " makes a level-one heading);
// no text at all gives the empty paragraph of a new Doc.
inline Document MakeDoc(const std::vector<std::string>& paragraphs, std::string revision) {
  std::vector<google::Paragraph> ps;
  for (const auto& text : paragraphs) {
    ps.push_back(text.starts_with("# ") ? testutil::Heading(1, text.substr(2)) : testutil::P(text));
  }
  if (ps.empty()) ps.push_back(testutil::Empty());
  Document d = testutil::Doc(std::move(ps));
  d.DocumentID = "doc1";
  d.RevisionID = std::move(revision);
  return d;
}

// A Doc holding a horizontal rule beside text, which the dialect refuses.
inline Document UnsupportedDoc() {
  Document d = MakeDoc({"text"}, "r-bad");
  google::ParagraphElement rule;
  rule.HorizontalRule.emplace();
  d.Body->Content[1].Paragraph->Elements.insert(d.Body->Content[1].Paragraph->Elements.begin(), rule);
  return d;
}

}  // namespace skrib::syncengine

namespace skrib::state {
inline void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{" << s.SyncID << ", " << s.LocalPath << ", " << s.DocID << ", " << ::testing::PrintToString(s.BaseMD)
      << ", " << s.DocRevisionID << ", " << s.LocalHash << ", " << s.SyncedAt << "}";
}
}  // namespace skrib::state

namespace skrib::syncengine {
inline void PrintTo(const Outcome& o, std::ostream* os) { *os << "{" << o.status << ", " << o.detail << "}"; }

struct BatchCall {
  std::string docID;
  std::string computedOnRevision;
  size_t requests = 0;
  bool backupExisted = false;   // was the backup on disk when the Doc was written?
  std::string localAtBatch;     // the local file when the Doc was written
};

class FakeDocs : public DocClient {
 public:
  explicit FakeDocs(std::string localPath) : localPath_(std::move(localPath)) {}

  Document doc = MakeDoc({}, "r1");
  // What the Doc holds after a successful batch update; its revision is the
  // one the write's reply names.
  std::optional<Document> afterBatch;
  // Calls to GetDocument (counted from 0) that fail.
  std::set<int> failingGets;
  std::optional<Error> batchError;
  // With batchError: the write is applied all the same (its reply was lost).
  bool failAfterApplying = false;
  // Runs inside GetDocument, before it answers: a user saving the file or
  // editing the Doc meanwhile.
  std::function<void()> duringGet;

  int gets = 0;
  std::vector<BatchCall> batches;

  Result<Document> GetDocument(const Context&, const std::string& docID) override {
    EXPECT_EQ("doc1", docID);
    int call = gets++;
    if (duringGet) duringGet();
    if (failingGets.contains(call)) return Fail("GET doc1: 503 Service Unavailable: try later");
    return doc;
  }

  Result<std::string> BatchUpdate(const Context&, const std::string& docID, const Document& computedOn,
                                  const std::vector<google::Request>& requests) override {
    auto local = ReadFile(localPath_);
    batches.push_back({docID, computedOn.RevisionID, requests.size(),
                       std::filesystem::exists(localPath_ + ".bak"), local ? *local : "<unreadable>"});
    if (batchError && !failAfterApplying) return Fail(*batchError);
    if (afterBatch) doc = *afterBatch;
    if (batchError) return Fail(*batchError);
    return afterBatch ? afterBatch->RevisionID : std::string();
  }

  Result<std::string> DocModifiedTime(const Context&, const std::string&) override {
    ADD_FAILURE() << "the engine never asks for the modified time";
    return Fail("unused");
  }

 private:
  std::string localPath_;
};

struct Report {
  std::string syncID, status, detail, lastSyncedAt;
  bool operator==(const Report&) const = default;
};

class FakeReporter : public StatusReporter {
 public:
  std::vector<Report> reports;
  bool fail = false;

  Result<void> UpdateSyncStatus(const Context&, const std::string& syncID, const std::string& status,
                                const std::string& detail, const std::string& lastSyncedAt) override {
    reports.push_back({syncID, status, detail, lastSyncedAt});
    if (fail) return Fail("update sync status failed: 500 Internal Server Error: boom");
    return Ok();
  }
};

// 2025-03-01T14:05:09.700Z: the fraction must not show.
inline std::chrono::system_clock::time_point FixedTime() {
  using namespace std::chrono;
  return sys_days{year{2025} / 3 / 1} + hours{14} + minutes{5} + seconds{9} + milliseconds{700};
}

class EngineTest : public ::testing::Test {
 public:
  EngineTest()
      : env_("SKRIB_CONFIG_HOME", dir_.path()),
        path_(dir_.path() + "/notes.md"),
        docs_(path_),
        engine_{&docs_, &reporter_, FixedTime} {
    sync_.ID = "s1";
    sync_.LocalPath = path_;
    sync_.GoogleDocID = "doc1";
  }

  // A fresh folder with no snapshot, and a Docs fake serving `doc`.
  void Reset(const std::vector<std::string>& doc, std::string revision = "r1") {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    docs_ = FakeDocs(path_);
    docs_.doc = MakeDoc(doc, std::move(revision));
  }
  void WriteLocal(const std::string& text) { ASSERT_TRUE(WriteFileAtomic(path_, text, {.mode = 0644})); }
  std::string Local() const { return ReadFile(path_).value_or("<missing>"); }
  std::optional<std::string> Backup() const {
    auto r = ReadFile(path_ + ".bak");
    return r ? std::optional(*r) : std::nullopt;
  }
  void SaveBase(const std::string& base, std::string revision = "r0") {
    ASSERT_TRUE(state::Save({.SyncID = "s1", .LocalPath = path_, .DocID = "doc1", .BaseMD = base,
                             .DocRevisionID = revision, .LocalHash = hash(base), .SyncedAt = "2024-01-01T00:00:00Z"}));
  }
  std::optional<state::Snapshot> Snapshot() const {
    auto r = state::Load("s1");
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::nullopt;
  }
  Outcome Run() { return engine_.Reconcile(Context::Background(), sync_); }

  testutil::TempDir dir_;
  testutil::ScopedEnv env_;
  std::string path_;
  FakeDocs docs_;
  FakeReporter reporter_;
  Engine engine_;
  api::Sync sync_;
};

inline const Outcome kSynced{"synced", ""};
inline constexpr char kSyncedAt[] = "2025-03-01T14:05:09Z";

}  // namespace skrib::syncengine
