// `skrib run` as a user and the backend meet it: its lines, what wakes it,
// how it stops, revocation, and a Docs outage.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kStopping[] = "\nstopping; notifying server (syncs paused + device offline)…\n";

std::string WatchingLine(int files, const std::string& interval) {
  return "watching " + std::to_string(files) + " file(s); polling Google every " + interval +
         ". Stop with Ctrl-C or `skrib stop`.\n";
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
  // Waits until the daemon has printed `n` lines for `name`, then for a
  // quiet second, and returns how many it printed.
  size_t SettledLines(testutil::Child& daemon, const std::string& name, size_t n) {
    const std::string prefix = "• " + name + ":";
    for (int i = 0; i < 2000 && Count(daemon.Out(), prefix) < n; ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(1s);
    return Count(daemon.Out(), prefix);
  }
};

TEST_F(DaemonE2ETest, WatchingLineShowsTheIntervalAndCtrlCStops) {
  struct Case {
    std::vector<std::string> flags;
    std::string interval;
  };
  const std::vector<Case> cases = {{{}, "1h0m0s"}, {{"--interval", "20s"}, "20s"}, {{"-interval=90m"}, "1h30m0s"}};
  dev_.Link("a.md", "Text\n", emu_.CreateDoc("Text"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    auto daemon = dev_.Run(c.flags);
    ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, c.interval), 60s)) << daemon->Out() << daemon->Err();
    daemon->Signal(SIGINT);
    auto r = daemon->Wait(20s);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_EQ(Line("a.md", "synced") + WatchingLine(1, c.interval) + kStopping, r.out);
    EXPECT_EQ("", r.err);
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
  EXPECT_EQ("not logged in — run: skrib login\n", r.err);
  EXPECT_EQ("", r.out);
}

TEST_F(DaemonE2ETest, NoLinkedFilesWaitsForTheStopAndReportsOnlyOffline) {
  emu_.Call("POST", "/emulator/settings", json{{"connected", false}});
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput("no linked files yet", 60s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Reports().empty());
  daemon->Signal(SIGINT);
  auto r = daemon->Wait(20s);
  EXPECT_EQ(0, r.exit_status);
  EXPECT_EQ("no linked files yet — run: skrib add <file.md> (--create | --pick | --doc <url>), then restart\n", r.out);
  EXPECT_EQ("warning: no Google account connected on the dashboard; syncs may error\n", r.err);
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

  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(3, "1h0m0s"), 60s)) << daemon->Out();
  EXPECT_EQ(Line("a.md", "synced") + Line("b.md", "synced") +
                Line("c.md", "error", "file missing: open " + lost + ": No such file or directory") +
                WatchingLine(3, "1h0m0s"),
            daemon->Out());
  EXPECT_EQ("watch " + away + "/missing: No such file or directory\n", daemon->Err());
#ifdef __linux__
  EXPECT_EQ(1, InotifyWatches(daemon->pid()));
#endif

  // An editor's save by rename: one reconcile, of a.md only.
  SaveByRename(dev_.path("a.md"), "A\n\nMore of A\n");
  EXPECT_EQ(2u, SettledLines(*daemon, "a.md", 2));
  EXPECT_EQ("A\n\nMore of A\n", emu_.Markdown(docA));
  EXPECT_EQ(1u, Count(daemon->Out(), "• b.md:"));

  // Nothing else wakes it.
  WriteInPlace(dev_.path("other.md"), "not linked\n");
  WriteInPlace(dev_.path("a.md.bak"), "a backup\n");
  SaveByRename(dev_.path("b.md.bak"), "another backup\n");
  chmod(dev_.path("b.md").c_str(), 0600);
  std::filesystem::remove(dev_.path("other.md"));
  EXPECT_EQ(2u, SettledLines(*daemon, "a.md", 2));
  EXPECT_EQ(1u, Count(daemon->Out(), "• b.md:"));

  // A removal wakes nothing; moving the file away is a rename of its path.
  std::filesystem::copy_file(dev_.path("b.md"), dev_.home() + "/b-copy.md");
  std::filesystem::remove(dev_.path("b.md"));
  EXPECT_EQ(1u, SettledLines(*daemon, "b.md", 1));
  std::filesystem::rename(dev_.home() + "/b-copy.md", dev_.path("b.md"));
  EXPECT_EQ(2u, SettledLines(*daemon, "b.md", 2));
  std::filesystem::rename(dev_.path("b.md"), dev_.home() + "/b-moved.md");
  EXPECT_EQ(3u, SettledLines(*daemon, "b.md", 3));
  EXPECT_TRUE(daemon->Out().ends_with(
      Line("b.md", "error", "file missing: open " + dev_.path("b.md") + ": No such file or directory")));

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

// A pull writes the file, which the watcher reports: that report is the
// daemon's own write and reconciles nothing, while the user's next save,
// even one bringing back the same bytes, does.
TEST_F(DaemonE2ETest, TheEnginesOwnWriteIsNotReconciledAgainButTheNextSaveIs) {
  std::string doc = emu_.CreateDoc("Start");
  dev_.Link("a.md", "Start\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1h0m0s"), 60s));

  emu_.Append(doc, "From the Doc");
  emu_.ClearCalls();
  // A save that changes only the layout wakes the daemon; the Doc changed,
  // so this reconcile pulls.
  SaveByRename(dev_.path("a.md"), "Start\n\n\n");
  EXPECT_EQ(2u, SettledLines(*daemon, "a.md", 2));
  // The pulled paragraph goes in before the blank lines that end the file.
  EXPECT_EQ("Start\n\nFrom the Doc\n\n\n", ReadAll(dev_.path("a.md")));
  EXPECT_EQ(1u, emu_.Calls("docs.get").size());
  EXPECT_EQ(0u, emu_.Calls("docs.batchUpdate").size());
  EXPECT_EQ(1u, emu_.Calls("api.updateSync").size());

  // Saves after it are the user's: a change, then the pulled text again.
  for (const std::string text : {"Start\n\nFrom the Doc\n\nMine\n", "Start\n\nFrom the Doc\n"}) {
    SCOPED_TRACE(text);
    size_t lines = Count(daemon->Out(), "• a.md:");
    WriteInPlace(dev_.path("a.md"), text);
    EXPECT_EQ(lines + 1, SettledLines(*daemon, "a.md", lines + 1));
    EXPECT_EQ(text, emu_.Markdown(doc));
  }

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

// What each outcome costs, from the emulator's call log: a reconcile ends
// with its status report, so the log cuts into reconciles there. A push reads
// the Doc once and writes it pinned to the revision read; the revision after
// comes with the write's reply. A pull or merge that writes the file is not
// reconciled again for its own write.
TEST_F(DaemonE2ETest, APICallsPerOutcome) {
  std::string doc = emu_.CreateDoc("One\nTwo");
  std::string path = dev_.path("a.md");
  dev_.Link("a.md", "One\n\nTwo\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1h0m0s"), 60s));

  using Routes = std::vector<std::string>;
  const Routes quiet = {"docs.get", "api.updateSync"};
  const Routes written = {"docs.get", "docs.batchUpdate", "api.updateSync"};
  struct Case {
    std::string outcome;
    std::string docEdit;  // appended to the Doc first, when not empty
    std::string save;     // then saved over the file by rename
    Routes want;
  };
  const std::vector<Case> cases = {
      {"no change", "", "One\n\n\n\nTwo\n", quiet},
      {"push", "", "One\n\nTwo, local\n", written},
      {"pull", "Three", "One\n\nTwo, local\n\n", quiet},
      {"merge", "Four", "One, local\n\nTwo, local\n\nThree\n", written},
  };
  size_t lines = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    emu_.ClearCalls();
    if (!c.docEdit.empty()) emu_.Append(doc, c.docEdit);
    SaveByRename(path, c.save);
    ++lines;
    ASSERT_EQ(lines, SettledLines(*daemon, "a.md", lines)) << daemon->Out();
    std::vector<Routes> reconciles(1);
    for (const auto& call : emu_.Calls()) {
      reconciles.back().push_back(call["route"]);
      if (call["route"] == "api.updateSync") reconciles.emplace_back();
    }
    EXPECT_TRUE(reconciles.back().empty());
    reconciles.pop_back();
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
    ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(3, "1h0m0s"), 60s));
    emu_.Call("DELETE", "/emulator/calls");
    size_t before = emu_.Reports().size();
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < signals; ++i) daemon->Signal(SIGINT);
    auto r = daemon->Wait(20s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 12s);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_TRUE(r.out.ends_with(kStopping));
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
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1h0m0s"), 60s));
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
  EXPECT_EQ(revoked, r.err);
  EXPECT_EQ(before, emu_.Reports().size());
  EXPECT_EQ(401, emu_.Calls("api.updateSync").back()["status"]);
  EXPECT_TRUE(emu_.Calls("api.offline").empty());
}

// The Docs API answers 503 for a while: every try reports "error", the
// edits made meanwhile on both sides wait, and the first retry after it
// recovers merges them all.
TEST_F(DaemonE2ETest, ADocsOutageReportsErrorsAndRecoversByItself) {
  std::string doc = emu_.CreateDoc("One\nTwo\nThree");
  std::string id = dev_.Link("a.md", "One\n\nTwo\n\nThree\n", doc);
  auto daemon = dev_.Run({"--interval", "2s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "2s"), 60s));

  emu_.Fault(json{{"route", "docs.get"}, {"status", 503}, {"count", 100000}});
  SaveByRename(dev_.path("a.md"), "One, edited offline\n\nTwo\n\nThree\n");
  const std::string failure = "• a.md: error — doc fetch: GET " + emu_.base() + "/v1/documents/" + doc +
                              "?includeTabsContent=true: 503 Service Unavailable: ";
  ASSERT_TRUE(daemon->WaitForOutput(failure, 30s)) << daemon->Out();
  emu_.Append(doc, "Four, typed in the Doc");
  SaveByRename(dev_.path("a.md"), "One, edited offline\n\nTwo, edited too\n\nThree\n");
  for (int i = 0; i < 3000 && Count(daemon->Out(), failure) < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(Count(daemon->Out(), failure), 2u);  // the save and at least one retry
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

  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

}  // namespace
}  // namespace skrib::e2e
