// The daemon loop on fakes: a scripted file watcher, a Docs client that
// serves one blank Doc, and a local HTTP server in the backend's place.
// Every linked file is empty, so each reconcile is a first link of two blank
// texts and ends "synced" with nothing to tell; each reconcile shows as its
// status report.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "api/api.h"
#include "base/atomic_file.h"
#include "config/config.h"
#include "platform/watcher_queue.h"
#include "skrib/run.h"
#include "state/state.h"
#include "testutil/doc_builder.h"
#include "testutil/http_server.h"
#include "testutil/scoped_env.h"
#include "testutil/temp_dir.h"

namespace skrib::cli {
namespace {

using namespace std::chrono_literals;

// A stream the loop writes on its thread while the test waits for lines.
class Output : public std::streambuf {
 public:
  Output() : stream_(this) {}
  std::ostream& stream() { return stream_; }
  std::string Text() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  bool WaitFor(const std::string& needle, std::chrono::milliseconds timeout = 10s) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return text_.find(needle) != std::string::npos; });
  }

 protected:
  int overflow(int c) override {
    if (c != EOF) {
      std::lock_guard lock(mu_);
      text_.push_back(static_cast<char>(c));
    }
    cv_.notify_all();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mu_);
      text_.append(s, static_cast<size_t>(n));
    }
    cv_.notify_all();
    return n;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::string text_;
  std::ostream stream_;
};

class FakeWatcher : public platform::Watcher {
 public:
  FakeWatcher() : queue_(std::move(*platform::WatchQueue::Create())) {}
  Result<void> Add(const std::string& folder) override {
    std::lock_guard lock(mu_);
    added_.push_back(folder);
    if (folder.ends_with("/unwatchable")) return Fail("no such file or directory");
    return Ok();
  }
  int fd() const override { return queue_->fd(); }
  platform::WatchItem Next() override { return queue_->Next(); }
  void Close() override { queue_->Close(); }

  void Event(const std::string& path, unsigned ops) { queue_->PushEvent({path, ops}); }
  void Error(const skrib::Error& e) { queue_->PushError(e); }
  void End() { queue_->Finish(); }
  std::vector<std::string> added() const {
    std::lock_guard lock(mu_);
    return added_;
  }

 private:
  std::unique_ptr<platform::WatchQueue> queue_;
  mutable std::mutex mu_;
  std::vector<std::string> added_;
};

// Serves a blank Doc and counts reads per Doc ID.
class BlankDocs : public syncengine::DocClient {
 public:
  explicit BlankDocs(std::atomic<int>& gets) : gets_(gets) {}
  Result<google::Document> GetDocument(const Context& ctx, const std::string&) override {
    ++gets_;
    if (ctx.Done()) return Fail(*ctx.Err());
    google::Document d = testutil::Doc({testutil::Empty()});
    d.RevisionID = "r1";
    return d;
  }
  Result<std::string> BatchUpdate(const Context&, const std::string&, const google::Document&,
                                  const std::vector<google::Request>&) override {
    return Fail("unexpected write");
  }
  Result<std::string> DocModifiedTime(const Context&, const std::string&) override { return Fail("unused"); }

 private:
  std::atomic<int>& gets_;
};

// How many requests with this method the server has had.
size_t Count(const testutil::TestHTTPServer& server, const std::string& method) {
  size_t n = 0;
  for (const auto& r : server.requests()) n += r.method == method;
  return n;
}

// How many times `needle` occurs in `text`.
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct BackendCall {
  std::string method, path, body;
};

class RunDaemonTest : public ::testing::Test {
 public:
  RunDaemonTest() : env_("SKRIB_CONFIG_HOME", dir_.path()) {
    EXPECT_TRUE(config::Save({backend_.base(), "device-token", "dev-1"}));
    backend_.Handle([this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (req.method == "GET" && req.path == "/api/syncs") {
        // A device revoked after the daemon listed its pairs: once a report
        // is refused, the list that confirms it is refused too.
        res.status = revoked_ && refusedReports_ > 0 ? 401 : listStatus_;
        res.set_content(listBody_, "application/json");
      } else if (req.method == "PATCH") {
        res.status = revoked_ ? 401 : 200;
        refusedReports_ += revoked_;
      } else {
        res.status = 200;
      }
    });
    parts_.out = &out_.stream();
    parts_.err = &err_.stream();
    // Every outcome reported, so the reports count the reconciles.
    parts_.heartbeat = Duration(0);
    parts_.newDocs = [this](const std::string& apiBase, const std::string& token) {
      EXPECT_EQ(backend_.base(), apiBase);
      EXPECT_EQ("device-token", token);
      return std::make_unique<BlankDocs>(gets_);
    };
    parts_.newWatcher = [this]() -> Result<std::unique_ptr<platform::Watcher>> {
      if (watcherFails_) return Fail("too many open files");
      auto w = std::make_unique<FakeWatcher>();
      watcher_ = w.get();
      return std::unique_ptr<platform::Watcher>(std::move(w));
    };
  }
  ~RunDaemonTest() override {
    if (cancel_) cancel_();
    if (loop_.joinable()) loop_.join();
  }

  // Links empty files at the given paths (folders created as needed), as
  // `skrib add` does: listed by the backend and recorded here.
  void Link(const std::vector<std::string>& names, bool connected = true) {
    nlohmann::json syncs = nlohmann::json::array();
    int n = 0;
    for (const auto& name : names) {
      std::string path = dir_.path() + "/" + name;
      ASSERT_TRUE(MakeDirs(path.substr(0, path.rfind('/')), 0700));
      ASSERT_TRUE(WriteFileAtomic(path, "", {.mode = 0644}));
      std::string id = "s" + std::to_string(++n);
      syncs.push_back({{"id", id}, {"local_path", path}, {"google_doc_id", "doc"}});
      ASSERT_TRUE(state::SaveLink({id, path, "doc"}));
    }
    std::lock_guard lock(mu_);
    listBody_ = nlohmann::json{{"syncs", syncs}, {"connected", connected}}.dump();
  }

  void Start(Duration interval = std::chrono::hours(1)) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    cancel_ = cancel;
    loop_ = std::thread([this, ctx = ctx, interval] {
      result_ = runDaemon(ctx, "", interval, parts_);
      std::lock_guard lock(mu_);
      ended_ = true;
      endedCv_.notify_all();
    });
  }
  // Cancels the loop (unless it ended by itself) and waits for it.
  Result<void> Finish(bool cancel = true) {
    if (cancel) cancel_();
    loop_.join();
    return result_;
  }
  bool EndsByItself() {
    std::unique_lock lock(mu_);
    return endedCv_.wait_for(lock, 10s, [&] { return ended_; });
  }

  // Backend calls other than the listing, as "METHOD path body".
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    for (const auto& r : backend_.requests()) {
      if (r.path == "/api/syncs" && r.method == "GET") continue;
      out.push_back(r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body));
    }
    return out;
  }
  // The status reports sent so far, one per reconcile, of the pair with
  // this sync ID or of every pair.
  std::vector<std::string> Outcomes(const std::string& syncID = "") const {
    std::vector<std::string> out;
    for (const std::string& r : Reports()) {
      if (r.starts_with("PATCH /api/syncs/" + syncID)) out.push_back(r);
    }
    return out;
  }
  // Runs `action`, then waits until `reconciles` more have reported and a
  // quiet moment has passed.
  void ExpectReconciles(size_t reconciles, const std::function<void()>& action) {
    size_t before = Outcomes().size();
    action();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Outcomes().size() < before + reconciles && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(before + reconciles, Outcomes().size());
  }
  bool WaitForOutcomes(size_t n) const {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Outcomes().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testutil::TempDir dir_;
  testutil::ScopedEnv env_;
  testutil::TestHTTPServer backend_;
  Output out_, err_;
  DaemonParts parts_;
  FakeWatcher* watcher_ = nullptr;
  std::atomic<int> gets_{0};
  bool watcherFails_ = false;

  std::mutex mu_;
  int listStatus_ = 200;
  std::string listBody_ = R"({"syncs": [], "connected": true})";
  bool revoked_ = false;
  int refusedReports_ = 0;
  bool ended_ = false;
  std::condition_variable endedCv_;

  CancelFunc cancel_;
  std::thread loop_;
  Result<void> result_;
};

TEST_F(RunDaemonTest, ReconcilesAtStartWatchesEachFolderOnceAndReportsGoingDown) {
  Link({"notes/a.md", "notes/b.md", "other/c.md", "notes/unwatchable/d.md"});
  Start(std::chrono::seconds(20));
  ASSERT_TRUE(out_.WaitFor("watching 4 file(s); polling Google every 20s. Stop with Ctrl-C or `skrib stop`.\n"));
  // Passes that find both sides in step have nothing to tell.
  EXPECT_EQ("watching 4 file(s); polling Google every 20s. Stop with Ctrl-C or `skrib stop`.\n", out_.Text());
  EXPECT_EQ(4, gets_.load());
  EXPECT_EQ((std::vector<std::string>{Path("notes"), Path("other"), Path("notes/unwatchable"), Path("skrib/links")}),
            watcher_->added());
  EXPECT_EQ("watch " + Path("notes/unwatchable") + ": no such file or directory\n", err_.Text());

  ASSERT_TRUE(Finish());
  EXPECT_TRUE(out_.Text().ends_with("\nstopping; notifying server (syncs paused + device offline)…\n"));
  auto reports = Reports();
  ASSERT_EQ(9u, reports.size());
  // Four outcomes of the first pass, then the four pauses in list order and
  // the offline report.
  for (int i = 0; i < 4; ++i) {
    nlohmann::json body = nlohmann::json::parse(reports[i].substr(reports[i].find('{')));
    EXPECT_EQ("synced", body["status"]);
    nlohmann::json paused = nlohmann::json::parse(reports[4 + i].substr(reports[4 + i].find('{')));
    EXPECT_EQ("PATCH /api/syncs/s" + std::to_string(i + 1), reports[4 + i].substr(0, reports[4 + i].find(' ', 6)));
    EXPECT_EQ((nlohmann::json{{"status", "paused"}, {"detail", "daemon stopped"}}), paused);
  }
  EXPECT_EQ("POST /api/device/offline", reports[8]);
}

// Pairs this computer did not link are never read or written, whatever the
// backend lists; each is named once, not on every pass.
TEST_F(RunDaemonTest, PairsNotLinkedHereAreSkippedWithOneWarningEach) {
  Link({"notes/a.md"});
  const std::string foreign = Path("notes/b.md");
  ASSERT_TRUE(WriteFileAtomic(foreign, "mine\n", {.mode = 0644}));
  {
    std::lock_guard lock(mu_);
    nlohmann::json list = nlohmann::json::parse(listBody_);
    list["syncs"].push_back({{"id", "x1"}, {"local_path", foreign}, {"google_doc_id", "evil"}});
    // Another pair for a linked file, and the linked pair listed again.
    list["syncs"].push_back({{"id", "x2"}, {"local_path", Path("notes/a.md")}, {"google_doc_id", "doc"}});
    list["syncs"].push_back(list["syncs"][0]);
    listBody_ = list.dump();
  }
  Start(std::chrono::milliseconds(200));
  ASSERT_TRUE(out_.WaitFor("watching 1 file(s)"));
  ASSERT_TRUE(WaitForOutcomes(3));  // two timer passes after the first
  ASSERT_TRUE(Finish());

  EXPECT_EQ("warning: skipping pair \"x1\" (\"" + foreign +
                "\" → 📄 \"evil\"): not linked on this computer; link it here with skrib add\n"
                "warning: skipping pair \"x2\" (\"" + Path("notes/a.md") +
                "\" → 📄 \"doc\"): not linked on this computer; link it here with skrib add\n"
                "• \"a.md\": error — sync ID \"s1\" is listed twice; only its first entry syncs\n",
            err_.Text());
  EXPECT_EQ("mine\n", *ReadFile(foreign));
  for (const std::string& r : Reports()) {
    EXPECT_EQ(std::string::npos, r.find("/x1")) << r;
    EXPECT_EQ(std::string::npos, r.find("/x2")) << r;
  }
}

TEST_F(RunDaemonTest, OnlyCreateWriteOrRenameOfALinkedPathReconciles) {
  Link({"notes/a.md", "notes/b.md"});
  Start();
  ASSERT_TRUE(out_.WaitFor("watching 2 file(s); polling Google every 1h0m0s."));
  struct Case {
    std::string path;
    unsigned ops;
    size_t reconciles;
  };
  const std::vector<Case> cases = {
      {Path("notes/a.md"), platform::kOpWrite, 1},
      {Path("notes/b.md"), platform::kOpCreate, 1},
      {Path("notes/a.md"), platform::kOpRename, 1},
      {Path("notes/a.md"), platform::kOpCreate | platform::kOpWrite, 1},
      {Path("notes/a.md"), platform::kOpRemove, 0},
      {Path("notes/a.md"), platform::kOpChmod, 0},
      {Path("notes/a.md.bak"), platform::kOpCreate | platform::kOpWrite, 0},
      {Path("notes/.a.md.tmp-123456"), platform::kOpCreate, 0},
      {Path("notes/other.md"), platform::kOpWrite, 0},
      {Path("notes"), platform::kOpWrite, 0},
      {Path("notes//a.md"), platform::kOpWrite, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + platform::OpsString(c.ops));
    const std::string id = c.path.ends_with("/b.md") ? "s2" : "s1";
    size_t before = Outcomes(id).size();
    ExpectReconciles(c.reconciles, [&] { watcher_->Event(c.path, c.ops); });
    EXPECT_EQ(before + c.reconciles, Outcomes(id).size());
  }
  ASSERT_TRUE(Finish());
}

TEST_F(RunDaemonTest, LostEventsReconcileEveryPairAndOtherWatchErrorsAreOnlyPrinted) {
  Link({"a.md", "b.md"});
  Start();
  ASSERT_TRUE(out_.WaitFor("watching 2 file(s)"));
  ExpectReconciles(0, [&] { watcher_->Error(skrib::Error("inotify read: Input/output error")); });
  ExpectReconciles(2, [&] { watcher_->Error(platform::ErrEventsLost); });
  EXPECT_EQ("watch error: inotify read: Input/output error\nwatch error: " + platform::ErrEventsLost.message() + "\n",
            err_.Text());
  ASSERT_TRUE(Finish());
}

TEST_F(RunDaemonTest, TheTimerReconcilesEveryPairInListOrder) {
  Link({"b.md", "a.md"});
  parts_.workers = 1;  // so the order of the lines is the order of the starts
  Start(std::chrono::milliseconds(300));
  ASSERT_TRUE(out_.WaitFor("watching 2 file(s); polling Google every 300ms. Stop with Ctrl-C or `skrib stop`.\n"));
  ASSERT_TRUE(WaitForOutcomes(4));
  ASSERT_TRUE(Finish());
  auto outcomes = Outcomes();
  EXPECT_TRUE(outcomes[2].starts_with("PATCH /api/syncs/s1 ")) << outcomes[2];  // b.md
  EXPECT_TRUE(outcomes[3].starts_with("PATCH /api/syncs/s2 ")) << outcomes[3];
}

// An idle pair is told to the backend once, not on every poll: the passes
// go on, the reports wait for a change or the heartbeat.
TEST_F(RunDaemonTest, AnIdlePairIsReportedOnceNotOnEveryPoll) {
  Link({"a.md", "b.md"});
  parts_.heartbeat.reset();
  Start(std::chrono::milliseconds(100));
  ASSERT_TRUE(out_.WaitFor("watching 2 file(s)"));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gets_.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_GE(gets_.load(), 10);
  EXPECT_EQ(2u, Outcomes().size());
  // A change is told at once: the file gone is an error.
  ASSERT_TRUE(std::filesystem::remove(Path("a.md")));
  ASSERT_TRUE(WaitForOutcomes(3));
  ASSERT_TRUE(Finish());
  auto outcomes = Outcomes("s1");
  ASSERT_EQ(3u, outcomes.size());  // synced, error, then the going-down pause
  EXPECT_NE(std::string::npos, outcomes[1].find("\"error\"")) << outcomes[1];
}

// A daemon without its watcher would sync only at the poll: it ends with an
// error, so the service manager starts it again.
TEST_F(RunDaemonTest, AClosedWatcherEndsTheLoopWithAnError) {
  Link({"a.md"});
  Start();
  ASSERT_TRUE(out_.WaitFor("watching 1 file(s)"));
  watcher_->End();
  ASSERT_TRUE(EndsByItself());
  auto r = Finish(false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("the file watcher stopped", r.error().message());
  EXPECT_EQ("", err_.Text());
  EXPECT_EQ(1u, Reports().size());  // the first pass's outcome, no pause, no offline
}

// Both pairs share one Doc, so they run one after the other: the first
// report refused ends the loop before the second starts, since no report
// of a revoked device can reach the backend.
TEST_F(RunDaemonTest, RevocationStopsWithoutGoingDownReports) {
  Link({"a.md", "b.md"});
  {
    std::lock_guard lock(mu_);
    revoked_ = true;
  }
  Start();
  ASSERT_TRUE(EndsByItself());
  // Ended by itself with its line printed: the process exits with status 1
  // and prints nothing more.
  auto r = Finish(false);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(ErrLoopEndedShown));
  EXPECT_EQ(1, gets_.load());
  EXPECT_EQ("\nunauthorized: device removed or logged out — run `skrib login`; stopping sync.\n", err_.Text());
  auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_TRUE(reports[0].starts_with("PATCH /api/syncs/s1")) << reports[0];
}

TEST_F(RunDaemonTest, NoPairsWaitsForALinkOrTheStopThenReportsOnlyOffline) {
  Link({}, /*connected=*/false);
  Start();
  ASSERT_TRUE(out_.WaitFor("no linked files yet"));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Reports().empty());
  ASSERT_TRUE(Finish());
  EXPECT_EQ("no linked files yet — run: skrib add <file.md> (--create | --pick | --doc <url>); this daemon picks it "
            "up\nstopping; notifying server (syncs paused + device offline)…\n",
            out_.Text());
  EXPECT_EQ("warning: no Google account connected on the dashboard; syncs may error\n", err_.Text());
  EXPECT_EQ((std::vector<std::string>{"POST /api/device/offline"}), Reports());
}

// A linked file that is gone is said once, with what to do, on the error
// stream; the passes after it stay quiet until it is back.
TEST_F(RunDaemonTest, AProblemIsToldOnceAndItsEndOnce) {
  Link({"a.md"});
  Start();
  ASSERT_TRUE(out_.WaitFor("watching 1 file(s)"));
  ASSERT_TRUE(std::filesystem::remove(Path("a.md")));
  ExpectReconciles(1, [&] { watcher_->Event(Path("a.md"), platform::kOpWrite); });
  ExpectReconciles(1, [&] { watcher_->Event(Path("a.md"), platform::kOpWrite); });
  EXPECT_EQ("• a.md: the file is gone — restore it to sync it again, or stop syncing it: skrib remove " +
                Path("a.md") + "\n",
            err_.Text());
  ASSERT_TRUE(WriteFileAtomic(Path("a.md"), "", {.mode = 0644}));
  ExpectReconciles(1, [&] { watcher_->Event(Path("a.md"), platform::kOpCreate); });
  ExpectReconciles(1, [&] { watcher_->Event(Path("a.md"), platform::kOpWrite); });
  ASSERT_TRUE(Finish());
  EXPECT_EQ("watching 1 file(s); polling Google every 1h0m0s. Stop with Ctrl-C or `skrib stop`.\n"
            "• a.md: back in sync\nstopping; notifying server (syncs paused + device offline)…\n",
            out_.Text());
}

// `skrib add` while the daemon runs: the new link is seen in the links
// folder and the pair syncs without a restart of the process.
TEST_F(RunDaemonTest, APairLinkedWhileRunningIsTakenUp) {
  Link({"a.md"});
  Start();
  ASSERT_TRUE(out_.WaitFor("watching 1 file(s)"));
  Link({"a.md", "b.md"});
  watcher_->Event(Path("skrib/links/s2.json"), platform::kOpCreate | platform::kOpWrite);
  ASSERT_TRUE(out_.WaitFor("watching 2 file(s)")) << out_.Text() << err_.Text();
  ASSERT_TRUE(WaitForOutcomes(3));
  EXPECT_EQ(1u, Outcomes("s2 ").size()) << ::testing::PrintToString(Outcomes());
  // A write there that changes nothing lists again and goes on.
  watcher_->Event(Path("skrib/links/s2.json"), platform::kOpWrite);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(1u, Count(out_.Text(), "watching 2 file(s)"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ("", err_.Text());
}

TEST_F(RunDaemonTest, FailuresBeforeTheLoopAreReturned) {
  struct Case {
    const char* name;
    std::function<void(RunDaemonTest&)> setup;
    std::string want;
    bool revoked;
  };
  const std::vector<Case> cases = {
      {"listing refused",
       [](RunDaemonTest& t) { t.listStatus_ = 401; }, "unauthorized: device removed or logged out — run `skrib login`",
       true},
      {"no watcher", [](RunDaemonTest& t) { t.watcherFails_ = true; }, "watcher: too many open files", false},
      {"not logged in",
       [](RunDaemonTest& t) { ASSERT_TRUE(config::Save({t.backend_.base(), "", "dev-1"})); },
       "not logged in — run: skrib login", false},
      {"no credentials file",
       [](RunDaemonTest&) { std::filesystem::remove(*config::Path()); }, "not logged in — run: skrib login",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(config::Save({backend_.base(), "device-token", "dev-1"}));
    listStatus_ = 200;
    watcherFails_ = false;
    Link({"a.md"});
    c.setup(*this);
    auto r = runDaemon(Context::Background(), "", std::chrono::hours(1), parts_);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(c.want, r.error().message());
    EXPECT_EQ(c.revoked, r.error().Is(api::ErrDeviceRevoked));
  }
}

// A backend that is down at start is asked again, with a growing wait, each
// failure said, until it answers; a stop meanwhile ends the daemon quietly.
TEST_F(RunDaemonTest, AListingThatFailsIsTriedAgainUntilTheBackendAnswers) {
  Link({"a.md"});
  parts_.listRetryBase = std::chrono::milliseconds(20);
  parts_.listRetryCap = std::chrono::milliseconds(40);
  std::string good;
  {
    std::lock_guard lock(mu_);
    good = listBody_;
    listStatus_ = 400;  // not retried within the call, so each is one request
    listBody_ = " backend confused ";
  }
  Start();
  ASSERT_TRUE(err_.WaitFor("could not list syncs: list syncs failed: 400 Bad Request: backend confused; retrying in "));
  for (int i = 0; i < 500 && Count(backend_, "GET") < 3; ++i) std::this_thread::sleep_for(5ms);
  {
    std::lock_guard lock(mu_);
    listStatus_ = 200;
    listBody_ = good;
  }
  ASSERT_TRUE(out_.WaitFor("watching 1 file(s)"));
  EXPECT_GE(Count(backend_, "GET"), 3u);
  ASSERT_TRUE(Finish());

  // Stopped before the backend ever answered: no error, nothing else sent.
  {
    std::lock_guard lock(mu_);
    listStatus_ = 503;
  }
  parts_.listRetryBase = std::chrono::seconds(30);
  parts_.listRetryCap = std::chrono::seconds(30);
  size_t before = backend_.requests().size();
  ended_ = false;
  Start();
  ASSERT_TRUE(backend_.WaitForRequests(before + 1, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Finish());
}

TEST_F(RunDaemonTest, TheAPIOverrideReplacesTheStoredBase) {
  Link({"a.md"});
  ASSERT_TRUE(config::Save({"http://127.0.0.1:1", "device-token", "dev-1"}));
  parts_.newDocs = [this](const std::string& apiBase, const std::string&) {
    EXPECT_EQ(backend_.base(), apiBase);
    return std::make_unique<BlankDocs>(gets_);
  };
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([&] {
    out_.WaitFor("watching 1 file(s)");
    cancel();
  });
  EXPECT_TRUE(runDaemon(ctx, backend_.base(), std::chrono::hours(1), parts_));
  stopper.join();
  EXPECT_EQ(1, gets_.load());
}

}  // namespace
}  // namespace skrib::cli
