/*
 * Runs the service words (install, start, stop and so on) against a launchd manager whose
 * launchctl is a scripted runner, and compares exit status, output and error text as a whole. Run
 * builds a fresh manager for each word, so what carries over between commands is the agent file,
 * the credentials file and the scripted answers. The runner also records each argument list, which
 * lets tests check what launchctl was asked and in which order.
 */
#include "skrib/cmd_service.h"
#include "skrib/device_label.h"
#include "skrib/whoami.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/service_fixture.h"
#include "testutil/scoped_env.h"

namespace skrib::cli {
namespace {

using platform::ProcessOutput;
using platform::ServiceStatus;
using platform::testing::Argvs;
using platform::testing::ServiceFixture;
using platform::testing::SkribConfig;

TEST(StatusStringTest, Words) {
  EXPECT_EQ("running", statusString(ServiceStatus::kRunning));
  EXPECT_EQ("stopped", statusString(ServiceStatus::kStopped));
  EXPECT_EQ("not installed", statusString(ServiceStatus::kUnknown));
}

struct Printed {
  int status;
  std::string out;
  std::string err;
  // Compares all three at once, so stray text on either stream fails a test that looks only for
  // success.
  bool operator==(const Printed&) const = default;
};

// Found by gtest when a comparison fails. PrintToString escapes newlines, so a difference in line
// endings shows.
void PrintTo(const Printed& p, std::ostream* os) {
  *os << "{" << p.status << ", " << ::testing::PrintToString(p.out) << ", " << ::testing::PrintToString(p.err)
      << "}";
}

constexpr char kRunning[] = "{\n\t\"Label\" = \"skrib\";\n\t\"PID\" = 4242;\n};\n";

// The control commands on the launchd agent, with launchctl answering as
// scripted and a configuration folder of the test's own.
class ServiceControlTest : public ::testing::Test {
 protected:
  // The space and the ampersand put characters that shells and XML treat specially into the
  // agent's path.
  ServiceControlTest() : fx("R&D home") {}

  Printed Run(std::string_view word) {
    auto manager = platform::NewLaunchdService(SkribConfig(), fx.Host());
    EXPECT_TRUE(manager.has_value());
    std::ostringstream out, err;
    int status = detail::serviceControl(**manager, word, out, err);
    return {status, out.str(), err.str()};
  }

  // The token is pasted into the JSON as it is, so it must not need escaping. The file lasts for
  // the rest of the test.
  void SignIn(const std::string& token) {
    ASSERT_TRUE(MakeDirs(config_.path() + "/skrib", 0700).has_value());
    ASSERT_TRUE(WriteFileAtomic(config_.path() + "/skrib/credentials.json",
                                R"({"api_base":"https://api.test","device_token":")" + token + R"("})")
                    .has_value());
  }
  // Keyed by the command line joined with spaces; a second answer for the same command replaces
  // the first.
  void Answer(const std::string& command, ProcessOutput answer) { fx.runner->answers[command] = std::move(answer); }

  ServiceFixture fx;
  // Members are built in the order declared: this needs fx above it, and env_ needs config_ above
  // it.
  const std::string agent = fx.home + "/Library/LaunchAgents/skrib.plist";
  testutil::TempDir config_;
  testutil::ScopedEnv env_{"SKRIB_CONFIG_HOME", config_.path()};
};

// The line after the service's state says who this computer is; its own
// test is below.
std::string Whoami() { return whoamiLine() + "\n"; }

constexpr char kInstalled[] = "✓ skrib service installed and started — it now auto-starts on login.\n";
constexpr char kNotLoggedInNote[] = "note: not logged in yet — run `skrib login` so the service can sync.\n";

TEST_F(ServiceControlTest, FullCycle) {
  SignIn("tok");
  EXPECT_EQ((Printed{0, kInstalled, ""}), Run("install"));
  Answer("launchctl list skrib", {0, kRunning, ""});
  EXPECT_EQ((Printed{0, "skrib service: running\n" + Whoami(), ""}), Run("status"));
  EXPECT_EQ((Printed{0, "✓ skrib service: stop\n", ""}), Run("stop"));
  // The same launchctl answer backs "stopped" here and "not installed" after the uninstall below.
  // The agent file makes the difference.
  Answer("launchctl list skrib", {113, "", "Could not find service \"skrib\" in domain for port\n"});
  EXPECT_EQ((Printed{0, "skrib service: stopped\n" + Whoami(), ""}), Run("status"));
  EXPECT_EQ((Printed{0, "✓ skrib service: start\n", ""}), Run("start"));
  EXPECT_EQ((Printed{0, "✓ skrib service: restart\n", ""}), Run("restart"));
  EXPECT_EQ((Printed{0, "✓ skrib service: uninstall\n", ""}), Run("uninstall"));
  EXPECT_FALSE(std::filesystem::exists(agent));
  EXPECT_EQ((Printed{1, "", "status: the service is not installed — run: skrib install\n"}), Run("status"));

  // Each command asks for the state first.
  const std::vector<std::string> list = {"launchctl", "list", "skrib"};
  const std::vector<std::string> load = {"launchctl", "load", agent};
  const std::vector<std::string> unload = {"launchctl", "unload", agent};
  // By command: install is list, load; status is list; stop is list, unload; status is list; start
  // is list, load; restart is list, unload, load; uninstall is list, unload; the last status is
  // list. Restart unloads even though the service was reported as not found.
  EXPECT_EQ((Argvs{list, load, list, list, unload, list, list, load, list, unload, load, list, unload, list}),
            fx.runner->calls);
}

TEST_F(ServiceControlTest, InstallNotesAMissingSignIn) {
  struct Case {
    std::string name;
    // nullopt writes no credentials file at all, while an empty string writes one with an empty
    // token. The file stays for later cases, so the nullopt case has to come first.
    std::optional<std::string> token;
    std::string err;
  } cases[] = {
      {"no credentials file", std::nullopt, kNotLoggedInNote},
      {"empty token", "", kNotLoggedInNote},
      {"signed in", "tok", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.token) SignIn(*c.token);
    EXPECT_EQ((Printed{0, kInstalled, c.err}), Run("install"));
    EXPECT_TRUE(std::filesystem::exists(agent));
    // Without this the next case's install would be refused as already installed.
    ASSERT_EQ((Printed{0, "✓ skrib service: uninstall\n", ""}), Run("uninstall"));
  }
}

TEST_F(ServiceControlTest, InstallTwiceLeavesTheAgentAlone) {
  SignIn("tok");
  ASSERT_EQ(0, Run("install").status);
  // Changed contents make a rewrite by the second install visible.
  ASSERT_TRUE(WriteFileAtomic(agent, "edited by hand").has_value());
  EXPECT_EQ((Printed{1, "",
                     "install: the service is already installed; skrib restart applies a new binary, skrib uninstall "
                     "removes it\n"}),
            Run("install"));
  EXPECT_EQ("edited by hand", ReadFile(agent).value());
}

TEST_F(ServiceControlTest, InstallSucceedsWhenTheStartFails) {
  SignIn("tok");
  // Exit status 0 with text on the error stream: the load did not work, but the agent file is in
  // place, so install reports success and status then says stopped.
  Answer("launchctl load " + agent, {0, "", "Load failed: 5: Input/output error\n"});
  EXPECT_EQ((Printed{0, kInstalled, ""}), Run("install"));
  EXPECT_EQ((Printed{0, "skrib service: stopped\n" + Whoami(), ""}), Run("status"));
}

TEST_F(ServiceControlTest, LaunchctlFailuresReachTheUser) {
  SignIn("tok");
  ASSERT_EQ(0, Run("install").status);
  // A failure can show in the exit status or only in the error text. With no text, the message
  // falls back to "exit status 1". "Operation now in progress" still counts as a successful start,
  // while "service already loaded" fails a restart.
  struct Case {
    std::string word;
    std::string command;
    ProcessOutput answer;
    Printed printed;
  } cases[] = {
      {"stop", "launchctl unload " + agent, {0, "", "Unload failed: 5: Input/output error\n"},
       {1, "", "stop: Failed to stop skrib sync: launchctl unload " + agent + ": Unload failed: 5: Input/output error\n"}},
      {"start", "launchctl load " + agent, {1, "", ""},
       {1, "", "start: Failed to start skrib sync: launchctl load " + agent + ": exit status 1\n"}},
      {"start", "launchctl load " + agent, {0, "", "Load failed: Operation now in progress\n"},
       {0, "✓ skrib service: start\n", ""}},
      {"restart", "launchctl load " + agent, {0, "", "service already loaded\n"},
       {1, "", "restart: Failed to restart skrib sync: launchctl load " + agent + ": service already loaded\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + " answered " + ::testing::PrintToString(c.answer.err));
    Answer("launchctl list skrib", {0, kRunning, ""});
    Answer(c.command, c.answer);
    EXPECT_EQ(c.printed, Run(c.word));
    // Restart also unloads, so the failing unload answer of the first case must not survive into
    // the last one.
    fx.runner->answers.clear();
  }
}

TEST_F(ServiceControlTest, WhoamiNamesTheBackendTheDeviceAndTheSignInTime) {
  EXPECT_EQ("not signed in — run: skrib login", whoamiLine());
  SignIn("tok");
  const std::string line = whoamiLine();
  EXPECT_TRUE(line.starts_with("signed in to https://api.test as \"" + deviceLabel() + "\" since 2")) << line;
  // The time cannot be known beforehand, so only its first digit and its width are checked: "
  // since " is 7 characters and the sample stamp 16, so the line must end 23 characters after "
  // since " begins.
  EXPECT_EQ(line.size(), line.find(" since ") + 7 + std::string("2026-12-18 09:41").size()) << line;
}

TEST_F(ServiceControlTest, WithoutTheAgentEachCommandSaysWhatToRun) {
  // Stop is left out because having nothing to stop is a success with its own message, checked
  // below.
  for (const std::string word : {"uninstall", "start", "restart", "status"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ((Printed{1, "", word + ": the service is not installed — run: skrib install\n"}), Run(word));
  }
  EXPECT_EQ((Printed{0, "nothing is running: neither the skrib service nor a skrib run is syncing this computer\n",
                     ""}),
            Run("stop"));
  // With no agent installed, launchctl may be asked for the state but never told to load or
  // unload.
  for (const auto& argv : fx.runner->calls) EXPECT_EQ("list", argv[1]);
}

}  // namespace
}  // namespace skrib::cli
