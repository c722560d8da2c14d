// A colleague's edit in the Doc reaching the file: through the Drive changes
// feed while a pair is active, at the pace and the call count the quota
// arithmetic says when idle, across a restart, from a position Drive
// rejects, and without a Drive scope; and a pair in error looked at again
// at the idle pace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/text.h"
#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class DocWatchE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  // A Doc the drive.file scope shows the app, as one it made or the user
  // picked.
  std::string AppDoc(const std::string& text) { return emu_.CreateDocJSON(json{{"text", text}, {"appOpened", true}}); }

  std::unique_ptr<testutil::Child> Started(std::vector<std::string> flags = {}) {
    auto daemon = dev_.Run(std::move(flags));
    if (!daemon->WaitForOutput("watching ", 60s)) ADD_FAILURE() << daemon->Out() << daemon->Err();
    return daemon;
  }
  void Stop(testutil::Child& daemon) {
    daemon.Signal(SIGINT);
    EXPECT_EQ(0, daemon.Wait(20s).exit_status);
  }
  // The route's calls; with `fields`, only those asking for that partial reply.
  size_t Looks(const std::string& route, const std::string& fields = "") {
    size_t n = 0;
    for (const auto& c : emu_.Calls(route)) n += fields.empty() || c.value("fields", "") == fields;
    return n;
  }
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
};

// The writer keeps typing (the pair is active); a colleague edits the Doc
// five times: each edit reaches the file, after the edit and well within the
// active pace of 5s plus a reconcile. The Doc is watched through the feed:
// once the feed has shown it, no Docs read is spent on it between edits.
TEST_F(DocWatchE2ETest, AColleaguesEditReachesTheFileWithinTheActivePace) {
  std::string doc = AppDoc("Start");
  dev_.Link("a.md", "Start\n", doc);
  auto daemon = Started();
  EXPECT_NE(std::string::npos, daemon->Out().find("checking Google Drive's changes feed for Doc edits every 5s while "
                                                  "a pair is active, else every 1m0s."))
      << daemon->Out();
  std::string text = "Start\n\nTyped here\n";
  SaveByRename(dev_.path("a.md"), text);
  ASSERT_TRUE(Within(30s, [&] { return emu_.Markdown(doc) == text; })) << daemon->Out() << daemon->Err();

  std::vector<double> took;
  for (int i = 0; i < 5; ++i) {
    std::string line = "From a colleague " + std::to_string(i);
    auto edited = Clock::now();
    emu_.Append(doc, line);
    text += "\n" + line + "\n";
    auto arrived = Within(60s, [&] { return ReadAll(dev_.path("a.md")) == text; });
    ASSERT_TRUE(arrived) << ReadAll(dev_.path("a.md")) << daemon->Out() << daemon->Err();
    EXPECT_GT(Clock::now(), edited);
    took.push_back(Seconds(*arrived));
  }
  std::sort(took.begin(), took.end());
  std::cout << "[ measured ] Doc edit to file, active pair: median " << took[2] << " s (min " << took.front()
            << " s, max " << took.back() << " s) over 5 edits\n";
  EXPECT_LT(took[2], 30.0);  // the 5s pace plus a reconcile, with room for a loaded machine

  // Between edits, the seen Doc costs Drive calls only.
  emu_.ClearCalls();
  std::this_thread::sleep_for(6s);
  EXPECT_GE(Looks("drive.changes"), 1u);
  EXPECT_EQ(0u, emu_.Calls("docs.get").size());
  Stop(*daemon);
  EXPECT_EQ("", daemon->Err());
}

// An idle daemon with 20 pairs over a fixed span, at --interval 2s: through
// the feed one Drive call a pace and no Docs read at all; without a Drive
// scope one revision read per pair a pace, and no Drive call. Upper bounds
// are the arithmetic's (one extra look for the span's edges); a loaded
// machine may look less often, never more.
TEST_F(DocWatchE2ETest, AnIdleDaemonMakesTheCallsTheArithmeticSays) {
  constexpr int kPairs = 20;
  constexpr auto kSpan = 10s;
  constexpr int kPace = 2;  // seconds
  constexpr size_t kRounds = std::chrono::duration_cast<std::chrono::seconds>(kSpan).count() / kPace + 1;
  // Counted here, not refused: the Docs quota has its own tests.
  emu_.Call("POST", "/emulator/settings", json{{"readQuota", 0}});
  std::vector<std::string> docs;
  for (int i = 0; i < kPairs; ++i) {
    docs.push_back(AppDoc("Pair " + std::to_string(i)));
    dev_.Link("p" + std::to_string(i) + ".md", "Pair " + std::to_string(i) + "\n", docs.back());
  }
  auto daemon = Started({"--interval", "2s"});
  // Each Doc edited once, so the feed has shown every one.
  for (int i = 0; i < kPairs; ++i) emu_.Append(docs[i], "Edited");
  for (int i = 0; i < kPairs; ++i) {
    std::string want = "Pair " + std::to_string(i) + "\n\nEdited\n";
    ASSERT_TRUE(Within(60s, [&] { return ReadAll(dev_.path("p" + std::to_string(i) + ".md")) == want; }))
        << daemon->Out() << daemon->Err();
  }
  std::this_thread::sleep_for(3s);  // the reconciles' own writes settle
  emu_.ClearCalls();
  std::this_thread::sleep_for(kSpan);
  size_t feed = Looks("drive.changes"), reads = emu_.Calls("docs.get").size();
  std::cout << "[ measured ] idle, 20 pairs, feed, " << kSpan.count() << " s at a 2 s pace: " << feed
            << " changes.list, " << reads << " documents.get\n";
  EXPECT_GE(feed, 1u);
  EXPECT_LE(feed, kRounds);
  EXPECT_EQ(0u, reads);
  EXPECT_EQ(0u, emu_.Calls("docs.batchUpdate").size());
  Stop(*daemon);

  emu_.Call("POST", "/emulator/settings", json{{"driveScope", "none"}});
  emu_.Call("POST", "/emulator/tokens/expire");
  daemon = Started({"--interval", "2s"});
  // Said once the saved position's first look is refused.
  ASSERT_TRUE(daemon->WaitForOutput("now checking each Doc's revision for edits (this sign-in gives no Google Drive "
                                    "access) every 2s while a pair is active, else every 2s\n",
                                    30s))
      << daemon->Out();
  std::this_thread::sleep_for(3s);
  emu_.ClearCalls();
  std::this_thread::sleep_for(kSpan);
  size_t revisions = Looks("docs.get", "revisionId");
  std::cout << "[ measured ] idle, 20 pairs, no Drive scope, " << kSpan.count() << " s at a 2 s pace: "
            << revisions << " revision reads\n";
  EXPECT_GE(revisions, static_cast<size_t>(kPairs));
  EXPECT_LE(revisions, kPairs * kRounds);
  EXPECT_EQ(0u, emu_.Calls("drive.changes").size());
  EXPECT_EQ(revisions, emu_.Calls("docs.get").size());  // no reconcile: nothing changed
  Stop(*daemon);
}

// Doc edits made while the daemon is down, and one made just before it
// stops, reach the file after the restart; the second run takes the saved
// position (a file of its own, 0600) instead of a new one.
TEST_F(DocWatchE2ETest, ARestartedDaemonMissesNoDocChange) {
  std::string doc = AppDoc("Start");
  dev_.Link("a.md", "Start\n", doc);
  auto daemon = Started();
  Stop(*daemon);
  std::string position = dev_.home() + "/skrib/doc_changes.json";
  struct stat st {};
  ASSERT_EQ(0, stat(position.c_str(), &st)) << position;
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_NE(std::string::npos, ReadAll(position).find("\"page_token\""));

  emu_.Append(doc, "While it was down");
  emu_.ClearCalls();
  daemon = Started();
  EXPECT_EQ("Start\n\nWhile it was down\n", ReadAll(dev_.path("a.md")));
  EXPECT_EQ(0u, emu_.Calls("drive.getStartPageToken").size());

  // Drive forgets the position: the next look starts afresh, checks every
  // pair, and an edit made meanwhile still arrives.
  SaveByRename(dev_.path("a.md"), "Start\n\nWhile it was down\n\nActive\n");
  ASSERT_TRUE(Within(30s, [&] { return emu_.Markdown(doc) == "Start\n\nWhile it was down\n\nActive\n"; }));
  emu_.Call("POST", "/emulator/changes/forget");
  emu_.Append(doc, "After the reset");
  EXPECT_TRUE(Within(60s, [&] {
    return ReadAll(dev_.path("a.md")) == "Start\n\nWhile it was down\n\nActive\n\nAfter the reset\n";
  })) << daemon->Out() << daemon->Err();
  EXPECT_GE(emu_.Calls("drive.getStartPageToken").size(), 1u);
  Stop(*daemon);
}

// Under drive.file a Doc linked by a pasted ID never shows in the feed: it
// is looked at alone, by its revision, and its edits arrive all the same;
// one the feed has shown costs no Docs read.
TEST_F(DocWatchE2ETest, ADocTheFeedDoesNotShowIsLookedAtAlone) {
  std::string shown = AppDoc("Shown"), pasted = emu_.CreateDoc("Pasted");
  dev_.Link("shown.md", "Shown\n", shown);
  dev_.Link("pasted.md", "Pasted\n", pasted);
  auto daemon = Started({"--interval", "2s"});
  emu_.Append(pasted, "Edited");
  emu_.Append(shown, "Edited");
  ASSERT_TRUE(Within(30s, [&] { return ReadAll(dev_.path("pasted.md")) == "Pasted\n\nEdited\n"; }))
      << daemon->Out() << daemon->Err();
  ASSERT_TRUE(Within(30s, [&] { return ReadAll(dev_.path("shown.md")) == "Shown\n\nEdited\n"; }))
      << daemon->Out() << daemon->Err();
  std::this_thread::sleep_for(1s);  // the last reconcile ends
  emu_.ClearCalls();
  std::this_thread::sleep_for(5s);
  for (const auto& c : emu_.Calls("docs.get")) {
    EXPECT_EQ("/v1/documents/" + pasted, c["path"]);  // only the one the feed does not show
    EXPECT_EQ("revisionId", c.value("fields", ""));
  }
  EXPECT_GE(Looks("drive.changes"), 1u);
  Stop(*daemon);
}

// What ends a pair's failure may be announced neither by Google nor by the
// file watcher: here a folder stands where the pass must keep the file's
// text before the Doc's wipe empties it, and is later removed (a removal
// is no save). The pair is tried again at the idle pace (--interval 2s)
// and syncs once it can; the failure is said once, and the healthy pair
// beside it costs no Docs read meanwhile.
TEST_F(DocWatchE2ETest, APairInErrorIsTriedAgainAtTheIdlePace) {
  const std::string text = "First point.\n\nSecond point.\n\nThird point.\n";
  const std::string blocked = AppDoc("First point.\nSecond point.\nThird point."), fine = AppDoc("Fine");
  const std::string id = dev_.Link("notes.md", text, blocked);
  dev_.Link("fine.md", "Fine\n", fine);
  auto daemon = Started({"--interval", "2s"});
  ASSERT_EQ(0, ::mkdir(dev_.path("notes.md.bak").c_str(), 0755));
  const int64_t end = emu_.Document(blocked).Body->Content.back().EndIndex;
  emu_.Edit(blocked, json{{"action", "deleteText"}, {"startIndex", 1}, {"endIndex", end - 1}});
  auto failed = [&] {
    for (const auto& r : emu_.Reports()) {
      if (r["kind"] == "status" && r["sync_id"] == id && r["status"] == "error") return true;
    }
    return false;
  };
  ASSERT_TRUE(Within(60s, failed)) << daemon->Out() << daemon->Err();
  emu_.ClearCalls();

  // Nothing announces a change, yet the pair is read again, pass after pass.
  ASSERT_TRUE(Within(60s, [&] { return emu_.DocReads(blocked) >= 2; })) << daemon->Out() << daemon->Err();
  EXPECT_EQ(text, ReadAll(dev_.path("notes.md")));
  ASSERT_EQ(0, ::rmdir(dev_.path("notes.md.bak").c_str()));
  ASSERT_TRUE(Within(60s, [&] { return ReadAll(dev_.path("notes.md.bak")) == text; }))
      << daemon->Out() << daemon->Err();
  EXPECT_TRUE(daemon->WaitForOutput(
      Line("notes.md", kPulled, "the Doc lost most of its text; the file's earlier text is in notes.md.bak"), 30s))
      << daemon->Out();
  EXPECT_TRUE(IsBlank(ReadAll(dev_.path("notes.md"))));
  EXPECT_EQ(0u, emu_.DocReads(fine));
  Stop(*daemon);
  EXPECT_EQ(1u, Count(daemon->Err(), "notes.md: ")) << daemon->Err();
}

}  // namespace
}  // namespace skrib::e2e
