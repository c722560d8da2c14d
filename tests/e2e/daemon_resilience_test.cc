// `skrib run` under the faults of real networks and services, injected in
// the emulator: each pair recovers by itself, the others keep syncing
// meanwhile, nothing is lost, and the calls stay few.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string WatchingLine(int files) {
  return "watching " + std::to_string(files) +
         " file(s); checking Google Drive's changes feed for Doc edits every 5s while a pair is active, else every "
         "1m0s. Stop with Ctrl-C or `skrib stop`.\n";
}

class DaemonResilienceE2ETest : public ::testing::Test {
 protected:
  Emulator emu_;
  Device dev_{emu_, "laptop"};

  void Stop(testutil::Child& daemon) {
    daemon.Signal(SIGINT);
    EXPECT_EQ(0, daemon.Wait(20s).exit_status);
  }
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  // a.md linked to a Doc of one paragraph, `text`; the daemon started and
  // past its first pass.
  struct Started {
    std::string doc;
    std::unique_ptr<testutil::Child> daemon;
  };
  Started OnePair(const std::string& text) {
    Started s{emu_.CreateDoc(text), nullptr};
    dev_.Link("a.md", text + "\n", s.doc);
    s.daemon = dev_.Run();
    if (!s.daemon->WaitForOutput(WatchingLine(1), 60s)) ADD_FAILURE() << s.daemon->Err();
    return s;
  }
};

TEST_F(DaemonResilienceE2ETest, ABackendDownAtStartIsTriedAgainAndSaidSo) {
  std::string doc = emu_.CreateDoc("Text");
  dev_.Link("a.md", "Text\n", doc);
  // More refusals than one call's own retries take.
  emu_.Fault(json{{"route", "api.listSyncs"}, {"status", 503}, {"count", 4}});
  auto start = Clock::now();
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1), 60s)) << daemon->Err();
  std::cout << "[ measured ] backend down at start: listing recovered after " << Seconds(Clock::now() - start)
            << " s\n";
  EXPECT_TRUE(Untimed(daemon->Err()).starts_with("could not list syncs: list syncs failed: 503 Service Unavailable: "))
      << daemon->Err();
  EXPECT_NE(std::string::npos, daemon->Err().find("; retrying in "));
  EXPECT_EQ(5u, emu_.Calls("api.listSyncs").size());
  Stop(*daemon);
}

// A device removed on the dashboard ends the daemon with status 1 and the
// sign-in hint, at start and while it runs, so the service manager sees it.
TEST_F(DaemonResilienceE2ETest, ARevokedDeviceEndsTheDaemonWithStatusOne) {
  std::string doc = emu_.CreateDoc("Text");
  dev_.Link("a.md", "Text\n", doc);
  std::string deviceID = emu_.Call("GET", "/emulator/devices")["devices"][0]["id"];
  emu_.Call("POST", "/emulator/devices/" + deviceID + "/revoke");
  auto r = dev_.Run()->Wait(30s);
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("sync loop: unauthorized: device removed or logged out — run `skrib login`\n", Untimed(r.err));
  EXPECT_EQ("", r.out);
}

// One pair's Doc read hangs: the other pair's save syncs meanwhile, and the
// hung pair finishes by itself when the service answers.
TEST_F(DaemonResilienceE2ETest, ASlowPairHoldsNoOtherBack) {
  std::string docA = emu_.CreateDoc("A"), docB = emu_.CreateDoc("B");
  dev_.Link("a.md", "A\n", docA);
  dev_.Link("b.md", "B\n", docB);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(2), 60s));

  emu_.Fault(json{{"route", "docs.get"}, {"delay_ms", 6000}});
  SaveByRename(dev_.path("a.md"), "A\n\nA, edited\n");
  std::this_thread::sleep_for(1s);  // the save has settled and its read hangs
  SaveByRename(dev_.path("b.md"), "B\n\nB, edited\n");
  auto b = Within(4s, [&] { return emu_.Markdown(docB) == "B\n\nB, edited\n"; });
  ASSERT_TRUE(b) << daemon->Out();
  std::cout << "[ measured ] second pair synced " << Seconds(*b) << " s after its save, beside a hung one\n";
  EXPECT_EQ("A\n", emu_.Markdown(docA));
  EXPECT_TRUE(Within(20s, [&] { return emu_.Markdown(docA) == "A\n\nA, edited\n"; })) << daemon->Out();
  Stop(*daemon);
}

// An editor that autosaves every 100 ms for 10 s: a handful of reconciles,
// and the last save reaches the Doc.
TEST_F(DaemonResilienceE2ETest, AnAutosavingEditorCostsAHandfulOfReconciles) {
  Started started = OnePair("Start");
  const std::string& doc = started.doc;
  auto& daemon = started.daemon;
  emu_.ClearCalls();
  std::string text = "Start\n\n";
  for (int i = 0; i < 100; ++i) {
    text += "w";
    WriteInPlace(dev_.path("a.md"), text + "\n");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(Within(10s, [&] { return emu_.Markdown(doc) == text + "\n"; })) << daemon->Out();
  std::this_thread::sleep_for(1s);
  size_t reconciles = emu_.Calls("api.updateSync").size();
  std::cout << "[ measured ] autosave every 100 ms for 10 s: " << reconciles << " reconciles, "
            << emu_.Calls("docs.get").size() << " reads, " << emu_.Calls("docs.batchUpdate").size() << " writes\n";
  EXPECT_GE(reconciles, 2u);
  EXPECT_LE(reconciles, 8u);
  Stop(*daemon);
}

struct Fault {
  const char* name;
  json fault;
};

// Each passing fault of Google's side, on the first read after a save: the
// save reaches the Doc by itself, without a tick (the poll is an hour away),
// and exactly once.
TEST_F(DaemonResilienceE2ETest, EachPassingDocsFaultRecoversByItself) {
  const Fault faults[] = {
      {"503s beyond one call's retries", json{{"route", "docs.get"}, {"status", 503}, {"count", 5}}},
      {"429 with Retry-After", json{{"route", "docs.get"}, {"status", 429}, {"retry_after", 2}, {"count", 5}}},
      {"dropped connections", json{{"route", "docs.get"}, {"drop", true}, {"count", 5}}},
      {"a dropped write", json{{"route", "docs.batchUpdate"}, {"drop", true}}},
      {"a 502 on the write", json{{"route", "docs.batchUpdate"}, {"status", 502}, {"count", 2}}},
      {"the token vend refused", json{{"route", "api.token"}, {"status", 500}, {"count", 4}}},
  };
  std::vector<std::string> docs;
  for (size_t i = 0; i < std::size(faults); ++i) {
    docs.push_back(emu_.CreateDoc("Pair " + std::to_string(i)));
    dev_.Link("p" + std::to_string(i) + ".md", "Pair " + std::to_string(i) + "\n", docs.back());
  }
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(static_cast<int>(docs.size())), 60s));
  for (size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(faults[i].name);
    std::string want = "Pair " + std::to_string(i) + "\n\nEdited while " + faults[i].name + "\n";
    emu_.Call("POST", "/emulator/tokens/expire");  // so the vend fault meets a vend
    emu_.Fault(faults[i].fault);
    SaveByRename(dev_.path("p" + std::to_string(i) + ".md"), want);
    auto took = Within(60s, [&] { return emu_.Markdown(docs[i]) == want; });
    EXPECT_TRUE(took) << daemon->Out() << daemon->Err();
    if (took) std::cout << "[ measured ] " << faults[i].name << ": synced " << Seconds(*took) << " s after the save\n";
    emu_.Call("DELETE", "/emulator/faults");
    EXPECT_EQ(want, ReadAll(dev_.path("p" + std::to_string(i) + ".md")));
  }
  Stop(*daemon);
}

// A quota that refills beyond one call's patience: the pair says so in plain
// words and comes back by itself when the service asked.
TEST_F(DaemonResilienceE2ETest, ARateLimitGivenUpOnSaysWhenAndComesBackThen) {
  Started started = OnePair("Text");
  const std::string& doc = started.doc;
  auto& daemon = started.daemon;
  emu_.Fault(json{{"route", "docs.get"}, {"status", 429}, {"retry_after", 25}});
  emu_.ClearCalls();
  auto saved = Clock::now();
  SaveByRename(dev_.path("a.md"), "Text\n\nMore\n");
  ASSERT_TRUE(daemon->WaitForOutput("• a.md: Google is rate-limiting this account; retrying at ", 20s,
                                    testutil::Child::Stream::kErr))
      << daemon->Err();
  EXPECT_EQ(1u, ReconcileCalls(emu_, "docs.get").size());  // not tried again within the call
  auto took = Within(60s, [&] { return emu_.Markdown(doc) == "Text\n\nMore\n"; });
  ASSERT_TRUE(took) << daemon->Out();
  auto after = Clock::now() - saved;
  std::cout << "[ measured ] rate-limited for 25 s: synced " << Seconds(after) << " s after the save\n";
  EXPECT_GE(after, 24s);
  Stop(*daemon);
}

// An access token revoked early: one fresh vend, and the save goes through.
TEST_F(DaemonResilienceE2ETest, ARevokedAccessTokenIsReplacedOnce) {
  Started started = OnePair("Text");
  const std::string& doc = started.doc;
  auto& daemon = started.daemon;
  emu_.ClearCalls();
  emu_.Call("POST", "/emulator/tokens/expire");
  SaveByRename(dev_.path("a.md"), "Text\n\nMore\n");
  EXPECT_TRUE(Within(10s, [&] { return emu_.Markdown(doc) == "Text\n\nMore\n"; })) << daemon->Out();
  EXPECT_EQ(1u, emu_.Calls("api.token").size());
  auto gets = emu_.Calls("docs.get");
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(401, gets[0]["status"]);
  Stop(*daemon);
}

// The linked file's folder removed and made again: the watch comes back with
// it, and the next save syncs at once rather than at the poll.
TEST_F(DaemonResilienceE2ETest, AWatchSurvivesItsFolderBeingMadeAgain) {
  std::string doc = emu_.CreateDoc("Text");
  std::string folder = dev_.files() + "/project";
  std::filesystem::create_directories(folder);
  WriteInPlace(folder + "/a.md", "Text\n");
  dev_.Link(folder + "/a.md", doc);
  auto daemon = dev_.Run();
  ASSERT_TRUE(daemon->WaitForOutput(WatchingLine(1), 60s));

  std::filesystem::remove_all(folder);
  std::this_thread::sleep_for(300ms);
  std::filesystem::create_directories(folder);
  std::this_thread::sleep_for(300ms);
  WriteInPlace(folder + "/a.md", "Text\n\nBack again\n");
  auto took = Within(10s, [&] { return emu_.Markdown(doc) == "Text\n\nBack again\n"; });
  ASSERT_TRUE(took) << daemon->Out() << daemon->Err();
  std::cout << "[ measured ] save in a re-made folder synced after " << Seconds(*took) << " s\n";
  SaveByRename(folder + "/a.md", "Text\n\nBack again\n\nAnd again\n");
  EXPECT_TRUE(Within(10s, [&] { return emu_.Markdown(doc) == "Text\n\nBack again\n\nAnd again\n"; }));
  Stop(*daemon);
}

}  // namespace
}  // namespace skrib::e2e
