// A day of use against the emulator with the real binary: an idle daemon
// that does not report every poll, pairs removed here that stay quiet, a
// `skrib run` in a terminal that `skrib stop` and `skrib logout` end, and
// `add --create` that checks the file before it makes a Doc.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"
#include "e2e/doc_looks.h"

namespace skrib::e2e {
namespace {

constexpr char kSkipping[] = "warning: skipping pair ";

class QuietDaemonTest : public ::testing::Test {
 protected:
  QuietDaemonTest() {
    token_ = emu_.SignIn("laptop");
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    WriteInPlace(pc_.credentials(),
                 json{{"api_base", emu_.base()}, {"device_token", token_}, {"device_id", "laptop"}}.dump());
  }

  std::map<std::string, std::optional<std::string>> Env() const {
    return {{"SKRIB_DOCS_BASE", emu_.base()}};
  }
  testutil::RunResult Skrib(std::vector<std::string> args) { return pc_.Skrib(args, Env(), pc_.files()); }
  // `skrib run` on this computer, as a person starts it in a terminal.
  std::unique_ptr<testutil::Child> Run(std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "run");
    return std::make_unique<testutil::Child>(
        SKRIB_BIN, testutil::RunOptions{.args = flags,
                                        .env = {{"SKRIB_CONFIG_HOME", pc_.config()},
                                                {"HOME", pc_.home()},
                                                {"XDG_CONFIG_HOME", pc_.xdg()},
                                                {"PATH", pc_.bin() + ":" + Computer::SystemPath()},
                                                {"SKRIB_DOCS_BASE", emu_.base()}},
                                        .time_limit = 300s});
  }
  // Writes the file and links it to a new Doc holding the same text with
  // the real `skrib add`; the Doc's ID.
  std::string Link(const std::string& name, const std::string& text) {
    WriteInPlace(pc_.path(name), text + "\n");
    std::string doc = emu_.CreateDoc(text);
    auto r = Skrib({"add", name, "--doc", doc});
    if (r.exit_status != 0) throw std::runtime_error("add " + name + ": " + r.err);
    return doc;
  }
  std::string SyncID(const std::string& name) {
    const json syncs = emu_.Call("GET", "/emulator/syncs")["syncs"];
    for (const json& s : syncs) {
      if (s["local_path"] == pc_.path(name)) return s["id"];
    }
    return "";
  }

  // How often the daemon has looked for Doc edits.
  size_t Looks() {
    size_t n = 0;
    for (const auto& call : emu_.Calls()) n += IsLook(call);
    return n;
  }

  Emulator emu_;
  Computer pc_;
  std::string token_;
};

// A pair whose passes all find both sides in step is reported once, however
// often the daemon polls; an edit is reported at once. Before, every poll
// reported every pair: with --interval 1s, 3,600 calls per idle pair per
// hour; now one (the hourly heartbeat).
TEST_F(QuietDaemonTest, AnIdlePairIsReportedOnlyWhenItsStatusChanges) {
  Link("a.md", "Text");
  std::string id = SyncID("a.md");
  auto daemon = Run({"--interval", "1s"});
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  // Several looks for Doc edits, each a call to Google.
  for (int i = 0; i < 3000 && Looks() < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(Looks(), 5u);
  EXPECT_EQ(1u, emu_.StatusReports(id));

  WriteInPlace(pc_.path("a.md"), "Text\n\nMore\n");
  ASSERT_TRUE(daemon->WaitForOutput(Line("a.md", kPushed), 30s)) << daemon->Out();
  for (int i = 0; i < 1000 && emu_.StatusReports(id) < 2; ++i) std::this_thread::sleep_for(10ms);
  size_t looks = Looks();
  for (int i = 0; i < 3000 && Looks() < looks + 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(2u, emu_.StatusReports(id));
  daemon->Signal(SIGINT);
  EXPECT_EQ(0, daemon->Wait(20s).exit_status);
}

// The backend lists a removed pair for ever: the daemon skips it without a
// word, while a pair this computer never knew is still named. `list --all`
// shows the removed one.
TEST_F(QuietDaemonTest, PairsRemovedHereAreSkippedSilently) {
  Link("kept.md", "Kept");
  Link("gone.md", "Gone");
  std::string goneID = SyncID("gone.md");
  ASSERT_EQ(0, Skrib({"remove", "gone.md"}).exit_status);
  // Another computer's pair.
  httplib::Client c(emu_.base());
  c.set_bearer_token_auth(token_.c_str());
  auto r = c.Post("/api/syncs", json{{"local_path", "/elsewhere/other.md"}, {"google_doc_id", "d"}}.dump(),
                  "application/json");
  ASSERT_TRUE(r && r->status == 201);
  std::string otherID = json::parse(r->body)["sync"]["id"];

  auto daemon = Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  daemon->Signal(SIGINT);
  auto run = daemon->Wait(20s);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_EQ(1u, Count(run.err, kSkipping)) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(kSkipping + ("\"" + otherID + "\""))) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find(goneID)) << run.err;

  auto listed = json::parse(Skrib({"list", "--json"}).out);
  ASSERT_EQ(1u, listed["pairs"].size());
  EXPECT_EQ(pc_.path("kept.md"), listed["pairs"][0]["file"]);
  auto all = json::parse(Skrib({"list", "--json", "--all"}).out);
  ASSERT_EQ(2u, all["pairs"].size());
  EXPECT_EQ(pc_.path("gone.md"), all["pairs"][1]["file"]);
  EXPECT_EQ("removed", all["pairs"][1]["status"]);
  EXPECT_EQ(goneID, all["pairs"][1]["sync_id"]);
}

// `skrib stop` ends a `skrib run` in a terminal as Ctrl-C would (the
// dashboard is told), and says so; with nothing running it says that.
TEST_F(QuietDaemonTest, StopEndsARunInATerminal) {
  Link("a.md", "Text");
  auto daemon = Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  auto stopped = Skrib({"stop"});
  EXPECT_EQ(0, stopped.exit_status) << stopped.err;
  EXPECT_EQ("✓ stopped skrib run (process " + std::to_string(daemon->pid()) + ")\n", stopped.out);
  EXPECT_EQ("", stopped.err);
  auto run = daemon->Wait(20s);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_TRUE(Untimed(run.out).ends_with("stopping; notifying server (syncs paused + device offline)…\n"))
      << run.out;
  EXPECT_FALSE(emu_.Calls("api.offline").empty());

  auto again = Skrib({"stop"});
  EXPECT_EQ(0, again.exit_status);
  EXPECT_EQ("nothing is running: neither the skrib service nor a skrib run is syncing this computer\n", again.out);
  EXPECT_EQ("", again.err);
}

// Signing out stops the run first, so nothing syncs after it.
TEST_F(QuietDaemonTest, LogoutStopsARunInATerminal) {
  Link("a.md", "Text");
  auto daemon = Run();
  ASSERT_TRUE(daemon->WaitForOutput("watching 1 file(s)", 60s)) << daemon->Err();
  auto out = Skrib({"logout"});
  EXPECT_EQ(0, out.exit_status) << out.err;
  EXPECT_NE(std::string::npos, out.out.find("\n  stopped skrib run (process " + std::to_string(daemon->pid()) + ")\n"))
      << out.out;
  // Ended before the sign-in went: its going-down reports were accepted.
  auto run = daemon->Wait(20s);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_EQ("", Untimed(run.err));
}

// A file outside the dialect: `add --create` refuses before it makes a Doc.
TEST_F(QuietDaemonTest, CreateChecksTheFileFirstAndMakesNothing) {
  WriteInPlace(pc_.path("tasks.md"), "- a \xff task\n");
  auto r = Skrib({"add", "tasks.md", "--create"});
  EXPECT_EQ(1, r.exit_status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("cannot link: tasks.md cannot sync: invalid UTF-8 (file line 1 («- a \uFFFD task»)) is outside the Markdown that skrib syncs — "
            "rewrite or remove it; skrib help dialect lists what syncs; no Doc was created\n",
            r.err);
  EXPECT_TRUE(emu_.Calls("docs.create").empty());
  EXPECT_TRUE(emu_.Call("GET", "/emulator/syncs")["syncs"].empty());
}

}  // namespace
}  // namespace skrib::e2e
