// `skrib run` as a user and the backend meet it: its lines, what wakes it,
// how it stops, one daemon per computer, links made while it runs,
// revocation, and a Docs outage.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

constexpr char kStopping[] = "stopping; notifying server (syncs paused + device offline)…\n";

// The line that ends the first pass and says how Doc edits are noticed:
// under the emulator's drive.file scope, through the changes feed; at the
// slowest pace `interval`, which below 5s sets the active pace too.
std::string WatchingLine(int files, const std::string& interval) {
  const std::string active = interval == "2s" ? "2s" : "5s";
  return "watching " + std::to_string(files) + " file(s); checking Google Drive's changes feed for Doc edits every " +
         active + " while a pair is active, else every " + interval + ". Stop with Ctrl-C or `skrib stop`.\n";
}

#ifdef __linux__
// The folders the process watches, read from its inotify descriptors.
int InotifyWatches(pid_t pid) {
  int watches = 0;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target.string() != "anon_inode:inotify") continue;
    std::string info = ReadAll("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    watches += static_cast<int>(Count(info, "inotify wd:"));
  }
  return watches;
}
#endif

class DaemonE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  // Status reports as "<sync id> <status> <detail>", and "offline".
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] == "offline") {
        out.push_back("offline");
      } else {
        out.push_back(r["sync_id"].get<std::string>() + " " + r["status"].get<std::string>() + " " +
                      r["detail"].get<std::string>());
      }
    }
    return out;
  }
  // How many reconciles the Doc's pair has had: each reads the Doc once,
  // while a pass that changes nothing is not reported.
  size_t Reconciles(const std::string& docID) {
    return readsCleared_[docID] + emu_.DocReads(docID);
  }
  // Waits until the Doc's pair has had `n` reconciles, then for a quiet
  // second, and returns how many it has had.
  size_t SettledReconciles(const std::string& docID, size_t n) {
    for (int i = 0; i < 1000 && Reconciles(docID) < n; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1s);
    return Reconciles(docID);
  }
  // Clears the emulator's call log, keeping the count of Doc reads.
  void ClearCalls() {
    for (const auto& call : ReconcileCalls(emu_, "docs.get")) {
      std::string path = call["path"];
      ++readsCleared_[path.substr(path.rfind('/') + 1)];
    }
    emu_.ClearCalls();
  }

 private:
  std::map<std::string, size_t> readsCleared_;
};

TEST_F(DaemonE2ETest, WatchingLineShowsTheIntervalAndCtrlCStops) {
  struct Case {
    std::vector<std::string> flags;
    std::string interval;
  };
  const std::vector<Case> cases = {{{}, "1m0s"}, {{"--interval", "20s"}, "20s"}, {{"-interval=90m"}, "1h30m0s"}};
  dev_.Link("a.md", "Text\n", emu_.CreateDoc("Text"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    auto daemon = dev_.Run(c.flags);
    ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, c.interval), 60s)) << daemon->Out() << daemon->Err();
    daemon->Signal(SIGINT);
    auto r = daemon->Wait(20s);
    EXPECT_EQ(0, r.exit_status);
    // The first pass found both sides in step: nothing to say about it.
    EXPECT_EQ(WatchingLine(1, c.interval) + kStopping, Untimed(r.out));
    EXPECT_EQ("", r.err);
    // Not a terminal: every line starts with its time.
    EXPECT_TRUE(AllTimed(r.out));
  }
}

TEST_F(DaemonE2ETest, AnIntervalBelowOneSecondIsMisuse) {
  for (std::string interval : {"0", "0s", "-5s", "999ms"}) {
    SCOPED_TRACE(interval);
    auto r = dev_.Run({"--interval", interval})->Wait(20s);
    EXPECT_EQ(2, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(r.err.starts_with("invalid value \"" + interval + "\" for flag --interval: must be at least 1s\n"))
        << r.err;
  }
  EXPECT_TRUE(emu_.Calls("api.listSyncs").empty());
}

TEST_F(DaemonE2ETest, NotSignedInEndsAtOnce) {
  testutil::TempDir empty;
  auto r = testutil::RunBinary(SKRIB_BIN, {.args = {"run"},
                                           .env = {{"SKRIB_CONFIG_HOME", empty.path()}, {"HOME", empty.path()}},
                                           .time_limit = 20s});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("not logged in — run: skrib login\n", Untimed(r.err));
  EXPECT_EQ("", r.out);
}

TEST_F(DaemonE2ETest, NoLinkedFilesWaitsForALinkOrTheStopAndReportsOnlyOffline) {
  emu_.Call("POST", "/emulator/settings", json{{"connected", false}});
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("no linked files yet", 60s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Reports().empty());
  daemon->Signal(SIGINT);
  auto r = daemon->Wait(20s);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("no linked files yet — run: skrib add <file.md> (--create | --pick | --doc <url>); this daemon picks it "
            "up\n" + std::string(kStopping),
            Untimed(r.out));
  EXPECT_EQ("warning: no Google account connected on the dashboard; syncs may error\n", Untimed(r.err));
  EXPECT_EQ(std::vector<std::string>{"offline"}, Reports());
}

// One folder, two linked files: one watch, and each file's saves reconcile
// only its own pair. Other files of the folder, the backup among them, and
// removals wake nothing.
TEST_F(DaemonE2ETest, EventsReconcileOnlyTheirOwnPair) {
  std::string docA = emu_.CreateDoc("A"), docB = emu_.CreateDoc("B");
  dev_.Link("a.md", "A\n", docA);
  dev_.Link("b.md", "B\n", docB);
  std::string away = dev_.home() + "/elsewhere";
  std::filesystem::create_directories(away);
  std::string lost = away + "/missing/c.md";
  dev_.Link(lost, emu_.CreateDoc(""));
  const std::string gone = "the file is gone — restore it to sync it again, or stop syncing it: skrib remove ";

  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(3, "1m0s"), 60s)) << daemon->Out();
  ASSERT_TRUE(daemon->WaitForOutput(Line("c.md", gone + lost), 10s, testutil::Child::Stream::kErr)) << daemon->Err();
  EXPECT_EQ(WatchingLine(3, "1m0s"), Untimed(daemon->Out()));
  EXPECT_EQ("watch " + away + "/missing: No such file or directory\n" + Line("c.md", gone + lost),
            Untimed(daemon->Err()));
#ifdef __linux__
  // The notes folder, and the links folder for pairs added meanwhile.
  EXPECT_EQ(2, InotifyWatches(daemon->pid()));
#endif

  // An editor's save by rename: one reconcile, of a.md only.
  SaveByRename(dev_.path("a.md"), "A\n\nMore of A\n");
  EXPECT_EQ(2u, SettledReconciles(docA, 2));
  EXPECT_EQ("A\n\nMore of A\n", emu_.Markdown(docA));
  EXPECT_EQ(1u, Reconciles(docB));
  EXPECT_EQ(WatchingLine(3, "1m0s") + Line("a.md", kPushed), Untimed(daemon->Out()));

  // Nothing else wakes it.
  WriteInPlace(dev_.path("other.md"), "not linked\n");
  WriteInPlace(dev_.path("a.md.bak"), "a backup\n");
  SaveByRename(dev_.path("b.md.bak"), "another backup\n");
  chmod(dev_.path("b.md").c_str(), 0600);
  std::filesystem::remove(dev_.path("other.md"));
  EXPECT_EQ(2u, SettledReconciles(docA, 2));
  EXPECT_EQ(1u, Reconciles(docB));

  // A removal wakes nothing; moving the file away is a rename of its path,
  // and its loss is said once.
  std::filesystem::copy_file(dev_.path("b.md"), dev_.home() + "/b-copy.md");
  std::filesystem::remove(dev_.path("b.md"));
  EXPECT_EQ(1u, SettledReconciles(docB, 1));
  std::filesystem::rename(dev_.home() + "/b-copy.md", dev_.path("b.md"));
  EXPECT_EQ(2u, SettledReconciles(docB, 2));
  std::filesystem::rename(dev_.path("b.md"), dev_.home() + "/b-moved.md");
  // That pass finds the file gone before it reads the Doc: its line is its
  // sign.
  ASSERT_TRUE(daemon->WaitForOutput(Line("b.md", gone + dev_.path("b.md")), 30s, testutil::Child::Stream::kErr))
      << daemon->Err();
  EXPECT_EQ(2u, SettledReconciles(docB, 2));
  EXPECT_TRUE(Untimed(daemon->Err()).ends_with(Line("b.md", gone + dev_.path("b.md")))) << daemon->Err();
  // Back, with an edit made while it was away: pushed, which ends the
  // problem.
  WriteInPlace(dev_.home() + "/b-moved.md", "B\n\nmoved\n");
  std::filesystem::rename(dev_.home() + "/b-moved.md", dev_.path("b.md"));
  EXPECT_EQ(3u, SettledReconciles(docB, 3));
  EXPECT_EQ("B\n\nmoved\n", emu_.Markdown(docB));
  EXPECT_TRUE(Untimed(daemon->Out()).ends_with(Line("b.md", kPushed))) << daemon->Out();
  EXPECT_EQ(1u, Count(daemon->Err(), Line("b.md", gone + dev_.path("b.md"))));

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

// Two daemons on one configuration would write the same files at once: the
// second is refused, naming the first, and the first goes on.
TEST_F(DaemonE2ETest, ASecondDaemonIsRefusedNamingTheFirst) {
  std::string doc = emu_.CreateDoc("Text");
  dev_.Link("a.md", "Text\n", doc);
  auto first = dev_.Run();
  ASSERT_TRUE(first->WaitForOutput(WatchingLine(1, "1m0s"), 60s)) << first->Err();
  size_t listed = emu_.Calls("api.listSyncs").size();

  auto second = dev_.Run()->Wait(20s);
  EXPECT_EQ(1, second.exit_status);
  EXPECT_EQ("", second.out);
  EXPECT_NE(std::string::npos, second.err.find("another skrib run is already syncing this computer (process " +
                                               std::to_string(first->pid()) + ")"))
      << second.err;
  EXPECT_EQ(listed, emu_.Calls("api.listSyncs").size());

  SaveByRename(dev_.path("a.md"), "Text\n\nStill synced\n");
  EXPECT_EQ(2u, SettledReconciles(doc, 2));
  EXPECT_EQ("Text\n\nStill synced\n", emu_.Markdown(doc));
  first->Signal(SIGINT);
  EXPECT_EQ(0, first->Wait(20s).exit_status);

  // Gone with its holder.
  auto again = dev_.Run();
  EXPECT_TRUE(again->WaitForOutput(WatchingLine(1, "1m0s"), 60s)) << again->Err();
  again->Signal(SIGINT);
  EXPECT_EQ(0, again->Wait(20s).exit_status);
}

// `skrib add` while `skrib run` goes on: the new pair syncs without a
// restart, from no pair at all and from one.
TEST_F(DaemonE2ETest, APairLinkedDuringRunSyncsWithoutARestart) {
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("no linked files yet", 60s));
  std::string docA = emu_.CreateDoc("");
  dev_.Link("a.md", "First\n", docA);
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1m0s"), 30s)) << daemon->Out() << daemon->Err();
  for (int i = 0; i < 500 && emu_.Markdown(docA) != "First\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ("First\n", emu_.Markdown(docA));

  std::string docB = emu_.CreateDoc("From the Doc");
  dev_.Link("b.md", "", docB);
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(2, "1m0s"), 30s)) << daemon->Out() << daemon->Err();
  for (int i = 0; i < 500 && ReadAll(dev_.path("b.md")) != "From the Doc\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ("From the Doc\n", ReadAll(dev_.path("b.md")));
  // The first pair's file is still watched after the list changed.
  SaveByRename(dev_.path("a.md"), "First\n\nSecond\n");
  for (int i = 0; i < 500 && emu_.Markdown(docA) != "First\n\nSecond\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ("First\n\nSecond\n", emu_.Markdown(docA));
  // Its line comes once the reconcile has ended, after the Doc was written.
  for (int i = 0; i < 500 && Count(daemon->Out(), Line("a.md", kPushed)) < 2; ++i) std::this_thread::sleep_for(10ms);

  daemon->Signal(SIGINT);
  auto r = daemon->Wait(20s);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ(2u, Count(r.out, Line("a.md", kPushed))) << r.out;  // the first sync and the save
  EXPECT_EQ(1u, Count(r.out, Line("b.md", kPulled))) << r.out;
  EXPECT_EQ("", r.err);
}

// --quiet keeps only the problems; --verbose adds to each the detail it
// came with.
TEST_F(DaemonE2ETest, QuietAndVerbose) {
  std::string doc = emu_.CreateDoc("");
  dev_.Link("a.md", "Mine\n", doc);
  std::string missing = dev_.path("nope.md");
  dev_.Link(missing, emu_.CreateDoc(""));
  const std::string gone = Line("nope.md", "the file is gone — restore it to sync it again, or stop syncing it: "
                                           "skrib remove " + missing);
  struct Case {
    std::vector<std::string> flags;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"--quiet"}, "", gone},
      {{"--verbose"}, WatchingLine(2, "1m0s") + kStopping,
       gone + "  detail: file missing: open " + missing + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags[0]);
    auto daemon = dev_.Run(c.flags);
    ASSERT_TRUE(daemon->WaitForOutput(gone, 60s, testutil::Child::Stream::kErr)) << daemon->Err();
    std::this_thread::sleep_for(500ms);
    daemon->Signal(SIGINT);
    auto r = daemon->Wait(20s);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_EQ(c.out, Untimed(r.out));
    EXPECT_EQ(c.err, Untimed(r.err));
    EXPECT_TRUE(AllTimed(r.out + r.err));
  }
  // The first run pushed, without a word.
  EXPECT_EQ("Mine\n", emu_.Markdown(doc));
}

// A pull writes the file, which the watcher reports: that report is the
// daemon's own write and reconciles nothing, while the user's next save,
// even one bringing back the same bytes, does.
TEST_F(DaemonE2ETest, TheEnginesOwnWriteIsNotReconciledAgainButTheNextSaveIs) {
  std::string doc = emu_.CreateDoc("Start");
  dev_.Link("a.md", "Start\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1m0s"), 60s));

  emu_.Append(doc, "From the Doc");
  ClearCalls();
  // A save that changes only the layout wakes the daemon; the Doc changed,
  // so this reconcile pulls.
  SaveByRename(dev_.path("a.md"), "Start\n\n\n");
  EXPECT_EQ(2u, SettledReconciles(doc, 2));
  EXPECT_EQ(WatchingLine(1, "1m0s") + Line("a.md", kPulled), Untimed(daemon->Out()));
  // The pulled paragraph goes in before the blank lines that end the file.
  EXPECT_EQ("Start\n\nFrom the Doc\n\n\n", ReadAll(dev_.path("a.md")));
  EXPECT_EQ(1u, ReconcileCalls(emu_, "docs.get").size());
  EXPECT_EQ(0u, emu_.Calls("docs.batchUpdate").size());
  EXPECT_EQ(1u, emu_.Calls("api.updateSync").size());

  // Saves after it are the user's: a change, then the pulled text again.
  size_t reconciles = 2;
  for (const std::string text : {"Start\n\nFrom the Doc\n\nMine\n", "Start\n\nFrom the Doc\n"}) {
    SCOPED_TRACE(text);
    WriteInPlace(dev_.path("a.md"), text);
    ++reconciles;
    EXPECT_EQ(reconciles, SettledReconciles(doc, reconciles));
    EXPECT_EQ(text, emu_.Markdown(doc));
  }

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

// What each outcome costs, from the emulator's call log: a reconcile starts
// by reading the Doc, so the log cuts into reconciles there, and a pass
// that changes nothing reports nothing. A push reads
// the Doc once and writes it pinned to the revision read; the revision after
// comes with the write's reply. A pull or merge that writes the file is not
// reconciled again for its own write.
TEST_F(DaemonE2ETest, APICallsPerOutcome) {
  std::string doc = emu_.CreateDoc("One\nTwo");
  std::string path = dev_.path("a.md");
  dev_.Link("a.md", "One\n\nTwo\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1m0s"), 60s));

  using Routes = std::vector<std::string>;
  const Routes quiet = {"docs.get"};
  const Routes pulled = {"docs.get", "api.updateSync"};
  const Routes written = {"docs.get", "docs.batchUpdate", "api.updateSync"};
  struct Case {
    std::string outcome;
    std::string docEdit;  // appended to the Doc first, when not empty
    std::string save;     // then saved over the file by rename
    Routes want;
    std::string line;  // what the daemon says; empty: nothing
  };
  const std::vector<Case> cases = {
      {"no change", "", "One\n\n\n\nTwo\n", quiet, ""},
      {"push", "", "One\n\nTwo, local\n", written, Line("a.md", kPushed)},
      {"pull", "Three", "One\n\nTwo, local\n\n", pulled, Line("a.md", kPulled)},
      {"merge", "Four", "One, local\n\nTwo, local\n\nThree\n", written, Line("a.md", kMerged)},
  };
  size_t reconciles = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    ClearCalls();
    std::string before = Untimed(daemon->Out());
    if (!c.docEdit.empty()) emu_.Append(doc, c.docEdit);
    SaveByRename(path, c.save);
    ++reconciles;
    ASSERT_EQ(reconciles, SettledReconciles(doc, reconciles)) << daemon->Out();
    EXPECT_EQ(before + c.line, Untimed(daemon->Out()));
    std::vector<Routes> reconciles;
    for (const auto& call : ReconcileCalls(emu_)) {
      if (call["route"] == "docs.get" || reconciles.empty()) reconciles.emplace_back();
      reconciles.back().push_back(call["route"]);
    }
    EXPECT_EQ(std::vector<Routes>{c.want}, reconciles);
  }
  EXPECT_EQ("One, local\n\nTwo, local\n\nThree\n\nFour\n", emu_.Markdown(doc));
  EXPECT_EQ("One, local\n\nTwo, local\n\nThree\n\nFour\n", ReadAll(path));
  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

TEST_F(DaemonE2ETest, CtrlCReportsEveryPairPausedInListOrderThenOffline) {
  std::vector<std::string> ids;
  for (std::string name : {"c.md", "a.md", "b.md"}) ids.push_back(dev_.Link(name, "", emu_.CreateDoc("")));
  for (int signals : {1, 2}) {
    SCOPED_TRACE(std::to_string(signals) + " signal(s)");
    auto daemon = dev_.Run();
    ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(3, "1m0s"), 60s));
    emu_.Call("DELETE", "/emulator/calls");
    size_t before = emu_.Reports().size();
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < signals; ++i) daemon->Signal(SIGINT);
    auto r = daemon->Wait(20s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 12s);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_TRUE(Untimed(r.out).ends_with(kStopping));
    EXPECT_EQ(1u, Count(r.out, "stopping"));
    auto reports = Reports();
    reports.erase(reports.begin(), reports.begin() + static_cast<long>(before));
    EXPECT_EQ((std::vector<std::string>{ids[0] + " paused daemon stopped", ids[1] + " paused daemon stopped",
                                        ids[2] + " paused daemon stopped", "offline"}),
              reports);
  }
}

TEST_F(DaemonE2ETest, RevocationStopsTheLoopWithoutGoingDownReports) {
  std::string doc = emu_.CreateDoc("Text");
  dev_.Link("a.md", "Text\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1m0s"), 60s));
  std::string deviceID;
  json devices = emu_.Call("GET", "/emulator/devices")["devices"];
  for (const auto& d : devices) {
    if (d["label"] == "e2e laptop") deviceID = d["id"];
  }
  emu_.Call("POST", "/emulator/devices/" + deviceID + "/revoke");
  size_t before = emu_.Reports().size();

  SaveByRename(dev_.path("a.md"), "Text\n\nEdited\n");
  const std::string revoked =
      "\nunauthorized: device removed or logged out — run `skrib login`; stopping sync.\n";
  // The daemon ends by itself with status 1, so the service manager sees it
  // and `skrib status` does not say it runs.
  auto r = daemon->Wait(30s);
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ(0u, Count(r.out, "stopping"));
  EXPECT_EQ(revoked, Untimed(r.err));
  EXPECT_EQ(before, emu_.Reports().size());
  EXPECT_EQ(401, emu_.Calls("api.updateSync").back()["status"]);
  EXPECT_TRUE(emu_.Calls("api.offline").empty());
}

// The Docs API answers 503 for a while: the first failure reports "error"
// and the retries do not repeat it, the edits made meanwhile on both sides
// wait, and the first retry after it recovers merges them all.
TEST_F(DaemonE2ETest, ADocsOutageReportsErrorsAndRecoversByItself) {
  std::string doc = emu_.CreateDoc("One\nTwo\nThree");
  std::string id = dev_.Link("a.md", "One\n\nTwo\n\nThree\n", doc);
  auto daemon = dev_.Run({"--interval", "2s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "2s"), 60s));

  emu_.Fault(json{{"route", "docs.get"}, {"status", 503}, {"count", 100000}});
  SaveByRename(dev_.path("a.md"), "One, edited offline\n\nTwo\n\nThree\n");
  const std::string failure = Line("a.md", "Google Docs is failing (503 Service Unavailable)", "try again later");
  ASSERT_TRUE(daemon->WaitForOutput(failure, 30s, testutil::Child::Stream::kErr)) << daemon->Err();
  emu_.Append(doc, "Four, typed in the Doc");
  size_t reads = Reconciles(doc);
  SaveByRename(dev_.path("a.md"), "One, edited offline\n\nTwo, edited too\n\nThree\n");
  auto errors = [&] {
    size_t n = 0;
    for (const auto& r : emu_.Reports()) n += r["kind"] == "status" && r["status"] == "error";
    return n;
  };
  // The save and at least one retry have tried since.
  for (int i = 0; i < 3000 && Reconciles(doc) < reads + 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(Reconciles(doc), reads + 2);
  EXPECT_EQ(1u, errors());
  EXPECT_EQ(1u, Count(daemon->Err(), failure));  // said once
  EXPECT_EQ("One\n\nTwo\n\nThree\n", json::parse(dev_.Snapshot(id))["base_md"]);

  emu_.Call("DELETE", "/emulator/faults");
  const std::string merged = "One, edited offline\n\nTwo, edited too\n\nThree\n\nFour, typed in the Doc\n";
  for (int i = 0; i < 1000 && ReadAll(dev_.path("a.md")) != merged; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(merged, ReadAll(dev_.path("a.md")));
  EXPECT_EQ(merged, emu_.Markdown(doc));
  bool reportedError = false;
  for (const auto& r : emu_.Reports()) {
    if (r["kind"] == "status" && r["status"] == "error") {
      reportedError = true;
      EXPECT_EQ("", r["last_synced_at"]);
    }
  }
  EXPECT_TRUE(reportedError);
  // Said once the reconcile has ended, after the writes.
  EXPECT_TRUE(daemon->WaitForOutput(Line("a.md", kMerged), 10s)) << daemon->Out();

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

}  // namespace
}  // namespace skrib::e2e
