// `skrib run` and `skrib add` against what a hostile or careless local
// environment does to linked files: a path swapped for a link to another
// file, a FIFO, a device, a file too large for any Doc; and against a Doc
// wiped clean, a backend that refuses one report or redirects elsewhere, and
// a remove while a push is under way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The start of the line that ends the first pass; how Doc edits are looked
// for is not what these tests are about.
std::string WatchingLine(int files, const std::string& = "") {
  return "watching " + std::to_string(files) + " file(s); ";
}

// Resident memory of a process, in bytes; 0 when it cannot be read.
size_t ResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

class BoundFilesE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};
  // Its stand-in `systemctl` keeps commands away from the user's own
  // service manager.
  Computer pc_;

  template <class F>
  bool Within(Clock::duration limit, F done) {
    for (auto start = Clock::now(); Clock::now() - start < limit;) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }
  void Stop(testutil::Child& daemon) {
    daemon.Signal(SIGINT);
    EXPECT_EQ(0, daemon.Wait(20s).exit_status) << daemon.Err();
  }
  // The last status report of the pair, as {"status", "detail"}; null before
  // any.
  json LastReport(const std::string& syncID) {
    json last;
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] == "status" && r["sync_id"] == syncID) last = r;
    }
    return last;
  }
  bool Reported(const std::string& syncID, const std::string& status, const std::string& detailPart) {
    json r = LastReport(syncID);
    return !r.is_null() && r["status"] == status && r["detail"].get<std::string>().find(detailPart) != std::string::npos;
  }
  // Whether any report of the pair had that status and a detail holding
  // `detailPart`.
  bool EverReported(const std::string& syncID, const std::string& status, const std::string& detailPart) {
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] == "status" && r["sync_id"] == syncID && r["status"] == status &&
          r["detail"].get<std::string>().find(detailPart) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // A skrib command as this device's user, in its notes folder.
  testutil::RunResult Skrib(std::vector<std::string> args) {
    return pc_.Skrib(std::move(args),
                     {{"SKRIB_CONFIG_HOME", dev_.home()},
                      {"HOME", dev_.home()},
                      {"SKRIB_API_BASE", emu_.base()},
                      {"SKRIB_DOCS_BASE", emu_.base()}},
                     dev_.files());
  }
};

// A linked file replaced by a link to another linked file: neither pair
// reads or writes anything, every byte stays where it was, and the swapped
// pair's status says why.
TEST_F(BoundFilesE2ETest, APathSwappedForALinkToAnotherLinkedFileTouchesNeither) {
  const std::string docA = emu_.CreateDoc("Alpha");
  const std::string docB = emu_.CreateDoc("Beta");
  const std::string idA = dev_.Link("a.md", "Alpha\n", docA);
  const std::string idB = dev_.Link("b.md", "Beta\n", docB);
  auto daemon = dev_.Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(2, "1s"), 60s)) << daemon->Err();

  emu_.Append(docA, "New in A");
  std::filesystem::remove(dev_.path("a.md"));
  std::filesystem::create_symlink("b.md", dev_.path("a.md"));

  ASSERT_TRUE(Within(60s, [&] { return Reported(idA, "error", "now leads to " + dev_.path("b.md")); }))
      << LastReport(idA).dump() << daemon->Err();
  // Several looks at the Docs later, still nothing has moved.
  const size_t seen = emu_.Calls().size();
  ASSERT_TRUE(Within(60s, [&] { return emu_.Calls().size() >= seen + 6; }));
  EXPECT_EQ("Alpha\n\nNew in A\n", emu_.Markdown(docA));
  EXPECT_EQ("Beta\n", emu_.Markdown(docB));
  EXPECT_EQ("Beta\n", ReadAll(dev_.path("b.md")));
  EXPECT_TRUE(std::filesystem::is_symlink(dev_.path("a.md")));
  EXPECT_FALSE(Exists(dev_.path("a.md.bak")));
  EXPECT_FALSE(Exists(dev_.path("b.md.bak")));
  EXPECT_EQ("synced", LastReport(idB)["status"]);
  EXPECT_NE(std::string::npos, daemon->Err().find("• a.md: ")) << daemon->Err();
  Stop(*daemon);
}

// One file under two paths (a link to it, a linked folder) is linked once:
// `add` refuses the second path, and the daemon syncs only the first of two
// pairs that reach one file.
TEST_F(BoundFilesE2ETest, OneFileUnderTwoPathsIsLinkedOnce) {
  WriteInPlace(dev_.path("plain.md"), "Plain\n");
  const std::string doc = emu_.CreateDoc("Plain");
  auto first = Skrib({"add", "plain.md", "--doc", doc});
  ASSERT_EQ(0, first.exit_status) << first.err;

  std::filesystem::create_symlink("plain.md", dev_.path("link.md"));
  std::filesystem::create_directory_symlink(dev_.files(), dev_.home() + "/alias");
  for (const std::string& other : {std::string("link.md"), dev_.home() + "/alias/plain.md"}) {
    SCOPED_TRACE(other);
    for (bool force : {false, true}) {
      std::vector<std::string> args = {"add", other, "--create"};
      if (force) args.push_back("--force");
      auto r = Skrib(args);
      EXPECT_EQ(1, r.exit_status);
      EXPECT_NE(std::string::npos, r.err.find("cannot link: " + other + " is the same file as " + dev_.path("plain.md")))
          << r.err;
    }
  }
  // Nothing was made for the refused links.
  EXPECT_EQ(1u, emu_.Call("GET", "/emulator/documents")["documents"].size());
  EXPECT_EQ(1u, emu_.Call("GET", "/emulator/syncs")["syncs"].size());

  // Linked behind `add`'s back: the daemon keeps the first pair only.
  const std::string doc2 = emu_.CreateDoc("Other");
  const std::string second = dev_.Link(dev_.path("link.md"), doc2);
  auto r = dev_.RunOnce();
  EXPECT_NE(std::string::npos, r.err.find("the file already syncs with pair")) << r.out << r.err;
  EXPECT_EQ("Other\n", emu_.Markdown(doc2));
  EXPECT_EQ("Plain\n", ReadAll(dev_.path("plain.md")));
  EXPECT_EQ("error", LastReport(second)["status"]);
}

// A linked symbolic link to a file in another folder syncs as the file
// would: a save of the file reaches the Doc, and a pull replaces the file,
// never the link.
TEST_F(BoundFilesE2ETest, ALinkedSymlinkToARegularFileKeepsWorking) {
  const std::string elsewhere = dev_.home() + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  WriteInPlace(elsewhere + "/real.md", "One\n");
  std::filesystem::create_symlink(elsewhere + "/real.md", dev_.path("s.md"));
  const std::string doc = emu_.CreateDoc("One");
  dev_.Link(dev_.path("s.md"), doc);
  auto daemon = dev_.Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1s"), 60s)) << daemon->Err();

  WriteInPlace(elsewhere + "/real.md", "One\n\nTwo\n");
  ASSERT_TRUE(Within(60s, [&] { return emu_.Markdown(doc) == "One\n\nTwo\n"; })) << daemon->Err();
  emu_.Append(doc, "Three");
  ASSERT_TRUE(Within(60s, [&] { return ReadAll(elsewhere + "/real.md") == "One\n\nTwo\n\nThree\n"; }))
      << daemon->Err();
  EXPECT_TRUE(std::filesystem::is_symlink(dev_.path("s.md")));
  Stop(*daemon);
}

// FIFOs, a device and a file too large for any Doc in place of linked files:
// each such pair says why and nothing is written; the healthy pair syncs as
// usual, memory stays small, and the daemon stops promptly.
TEST_F(BoundFilesE2ETest, WhatIsNoRegularFileOrTooLargeIsRefusedWithoutHangingOrGrowing) {
  std::vector<std::string> docs, ids;
  for (int i = 0; i < 6; ++i) {
    docs.push_back(emu_.CreateDoc("Text " + std::to_string(i)));
    ids.push_back(dev_.Link("f" + std::to_string(i) + ".md", "Text " + std::to_string(i) + "\n", docs.back()));
  }
  auto daemon = dev_.Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(6, "1s"), 60s)) << daemon->Err();

  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove(dev_.path("f" + std::to_string(i) + ".md"));
    ASSERT_EQ(0, mkfifo(dev_.path("f" + std::to_string(i) + ".md").c_str(), 0644));
  }
  std::filesystem::remove(dev_.path("f3.md"));
  std::filesystem::create_symlink("/dev/zero", dev_.path("f3.md"));
  // Past the cap with ordinary text.
  SaveByRename(dev_.path("f4.md"), std::string(9 << 20, 'x') + "\n");
  WriteInPlace(dev_.path("f5.md"), "Text 5\n\nMore\n");
  // A FIFO or a link put in place raises no save: a colleague's edit in each
  // Doc makes the pass that meets them.
  for (int i = 0; i < 4; ++i) emu_.Append(docs[i], "From the Doc");

  ASSERT_TRUE(Within(90s, [&] { return emu_.Markdown(docs[5]) == "Text 5\n\nMore\n"; })) << daemon->Err();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Within(60s, [&] { return Reported(ids[i], "error", "is a FIFO, not a regular file"); }))
        << i << LastReport(ids[i]).dump();
  }
  // Refused as another file than the one linked, before it is opened.
  EXPECT_TRUE(Within(60s, [&] { return Reported(ids[3], "error", "now leads to /dev/zero, not to the file"); }))
      << LastReport(ids[3]).dump();
  EXPECT_TRUE(Within(60s, [&] { return Reported(ids[4], "error", "no Google Doc can hold it"); }))
      << LastReport(ids[4]).dump();
  // Before, reading /dev/zero took the daemon past 950 MB within seconds.
  EXPECT_LT(ResidentBytes(daemon->pid()), size_t{400} << 20);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ("Text " + std::to_string(i) + "\n" + (i < 4 ? "\nFrom the Doc\n" : ""), emu_.Markdown(docs[i]));
  }

  const auto asked = Clock::now();
  Stop(*daemon);
  EXPECT_LT(Clock::now() - asked, 15s);
}

// A read that names an earlier revision of the Doc (a copy that lags) is
// not acted on: after a push whose reply was lost to a kill, a person's edit
// and the user's new line both end up in the file and the Doc; a read that
// names a revision seen before the last one synced is read again.
TEST_F(BoundFilesE2ETest, AReadWhoseRevisionGoesBackwardsCostsNoLocalText) {
  const std::string doc = emu_.CreateDoc("Top");
  const std::string id = dev_.Link("a.md", "Top\n", doc);
  auto first = dev_.Run();
  ASSERT_TRUE(first->WaitForOutput(WatchingLine(1), 60s)) << first->Err();
  const std::string computedOn = emu_.Revision(doc);

  // The push lands, but its reply never reaches the daemon.
  emu_.Fault(json{{"route", "docs.batchUpdate"}, {"delay_ms", 3000}});
  WriteInPlace(dev_.path("a.md"), "Top\n\nMine\n");
  // The fault is used up the moment the push arrives; the kill comes while
  // the push is held back.
  ASSERT_TRUE(Within(30s, [&] { return emu_.FaultsUsedUp(); }));
  first->Signal(SIGKILL);
  first->Wait(20s);
  ASSERT_TRUE(Within(30s, [&] { return emu_.Calls("docs.batchUpdate").size() == 1; }));
  ASSERT_EQ("Top\n\nMine\n", emu_.Markdown(doc));

  emu_.Edit(doc, json{{"action", "insertText"}, {"index", 1}, {"text", "Edited "}});
  WriteInPlace(dev_.path("a.md"), "Top\n\nMine\n\nLine\n");
  emu_.Call("POST", "/emulator/documents/" + doc + "/stale-reads", json{{"revisionId", computedOn}, {"count", 3}});
  auto daemon = dev_.Run({"--interval", "1s"});
  const std::string both = "Edited Top\n\nMine\n\nLine\n";
  ASSERT_TRUE(Within(90s, [&] { return emu_.Markdown(doc) == both && ReadAll(dev_.path("a.md")) == both; }))
      << emu_.Markdown(doc) << ReadAll(dev_.path("a.md")) << daemon->Err();
  EXPECT_FALSE(Exists(dev_.path("a.md.bak")));

  // The revision the first push was computed on is now an earlier one.
  emu_.Call("POST", "/emulator/documents/" + doc + "/stale-reads", json{{"revisionId", computedOn}, {"count", 2}});
  WriteInPlace(dev_.path("a.md"), both + "\nAfter\n");
  EXPECT_TRUE(Within(60s, [&] { return EverReported(id, "error", "an older copy of the Doc"); })) << LastReport(id).dump();
  EXPECT_TRUE(Within(60s, [&] { return emu_.Markdown(doc) == both + "\nAfter\n"; })) << daemon->Err();
  EXPECT_FALSE(Exists(dev_.path("a.md.bak")));
  Stop(*daemon);
}

// A Doc whose text someone deleted whole empties the file, as two-way sync
// must, but the file's text is kept first and the status says where.
TEST_F(BoundFilesE2ETest, ADocWipedCleanKeepsTheFilesTextInABackup) {
  const std::string text = "First point.\n\nSecond point.\n\nThird point.\n";
  const std::string doc = emu_.CreateDoc("First point.\nSecond point.\nThird point.");
  const std::string id = dev_.Link("notes.md", text, doc);
  auto daemon = dev_.Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1, "1s"), 60s)) << daemon->Err();
  ASSERT_EQ(text, emu_.Markdown(doc));

  const int64_t end = emu_.Document(doc).Body->Content.back().EndIndex;
  emu_.Edit(doc, json{{"action", "deleteText"}, {"startIndex", 1}, {"endIndex", end - 1}});

  const std::string said = "the Doc lost most of its text; the file's earlier text is in notes.md.bak";
  ASSERT_TRUE(Within(60s, [&] { return EverReported(id, "synced", said); })) << LastReport(id).dump() << daemon->Err();
  EXPECT_EQ(text, ReadAll(dev_.path("notes.md.bak")));
  EXPECT_TRUE(IsBlank(ReadAll(dev_.path("notes.md"))));
  EXPECT_TRUE(daemon->WaitForOutput(Line("notes.md", kPulled, said), 30s)) << daemon->Out();
  Stop(*daemon);
}

// One refused status report is confirmed with another call before the
// daemon takes the device for revoked: it keeps running, and a later edit
// syncs.
TEST_F(BoundFilesE2ETest, ASingleRefusedReportDoesNotStopTheDaemon) {
  const std::string doc = emu_.CreateDoc("Text");
  dev_.Link("a.md", "Text\n", doc);
  emu_.Fault(json{{"route", "api.updateSync"}, {"status", 401}, {"count", 1}});
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1), 60s)) << daemon->Err();
  ASSERT_TRUE(Within(30s, [&] { return !emu_.Calls("api.updateSync").empty(); }));

  WriteInPlace(dev_.path("a.md"), "Text\n\nLater\n");
  ASSERT_TRUE(Within(60s, [&] { return emu_.Markdown(doc) == "Text\n\nLater\n"; })) << daemon->Err();
  EXPECT_EQ(std::string::npos, daemon->Err().find("stopping sync")) << daemon->Err();
  Stop(*daemon);
}

// A backend that redirects to another host is not followed: the error names
// the host, and the daemon lists again until the backend answers itself.
TEST_F(BoundFilesE2ETest, ARedirectToAnotherHostIsNotFollowed) {
  const std::string doc = emu_.CreateDoc("Text");
  const std::string id = dev_.Link("a.md", "Text\n", doc);
  const std::string port = emu_.base().substr(emu_.base().rfind(':') + 1);
  // The same emulator under another host name: followed, its list would be
  // taken for the backend's.
  emu_.Fault(json{{"route", "api.listSyncs"}, {"location", "http://localhost:" + port + "/api/syncs"}, {"count", 3}});
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1), 60s)) << daemon->Err();
  EXPECT_NE(std::string::npos, daemon->Err().find("redirected to another host, localhost:" + port + "; not followed"))
      << daemon->Err();
  for (const auto& call : emu_.Calls("api.listSyncs")) EXPECT_NE(401, call["status"]) << call.dump();

  // Google's API alike: the pair's error names the host.
  emu_.Fault(json{{"route", "docs.get"}, {"location", "http://localhost:" + port + "/v1/documents/" + doc}, {"count", 5}});
  WriteInPlace(dev_.path("a.md"), "Text\n\nMore\n");
  EXPECT_TRUE(Within(60s, [&] { return Reported(id, "error", "redirected to another host, localhost:" + port); }))
      << LastReport(id).dump();
  Stop(*daemon);
}

// `remove` while a push of the pair is under way waits for it; the pair's
// snapshot, deleted by the remove, does not come back.
TEST_F(BoundFilesE2ETest, RemoveWaitsForThePushUnderWay) {
  const std::string doc = emu_.CreateDoc("Text");
  const std::string id = dev_.Link("a.md", "Text\n", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1), 60s)) << daemon->Err();
  const std::string snapshot = dev_.home() + "/skrib/state/" + id + ".json";
  ASSERT_TRUE(Exists(snapshot));

  emu_.Fault(json{{"route", "docs.batchUpdate"}, {"delay_ms", 4000}});
  WriteInPlace(dev_.path("a.md"), "Text\n\nPushed\n");
  // The push's write has arrived and is held back.
  ASSERT_TRUE(Within(30s, [&] { return emu_.FaultsUsedUp(); }));
  auto removed = Skrib({"remove", "a.md"});
  EXPECT_EQ(0, removed.exit_status) << removed.err;
  EXPECT_EQ(1u, emu_.Calls("docs.batchUpdate").size()) << "remove returned before the push ended";
  EXPECT_EQ("Text\n\nPushed\n", emu_.Markdown(doc));
  EXPECT_FALSE(Exists(snapshot));

  // Later saves and polls of the daemon leave the pair alone.
  WriteInPlace(dev_.path("a.md"), "Text\n\nPushed\n\nAfter\n");
  ASSERT_TRUE(Within(30s, [&] { return daemon->Out().find("watching 0 file(s)") != std::string::npos ||
                                       daemon->Out().find("no linked files yet") != std::string::npos; }))
      << daemon->Out() << daemon->Err();
  EXPECT_FALSE(Exists(snapshot));
  EXPECT_EQ("Text\n\nPushed\n", emu_.Markdown(doc));
  Stop(*daemon);
}

}  // namespace
}  // namespace skrib::e2e
