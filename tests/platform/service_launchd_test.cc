/*
 * Drives the launchd realisation of the service manager against a temporary home folder and a fake
 * runner, so no real launchctl is involved. A test sets the runner's answers, calls the manager,
 * then checks what is left behind: the agent file, the recorded argument vectors and the error
 * text. Answers are keyed by the command line joined with spaces and must be in place before the
 * call that uses them. A command without a prepared answer counts as a success, which ControlCycle
 * relies on.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/home.h"
#include "platform/service.h"
#include "platform/service_fixture.h"
#include "testutil/file_mode.h"

namespace skrib::platform {
namespace {

using testing::Argvs;
using testing::ServiceFixture;
using testing::SkribConfig;

// A home folder with every character the agent file must escape.
constexpr const char* kHomeName = "Tom & Jerry's <home> \"q\"";
// kHomeName after XML escaping. Quotes become the numeric references &#39; and &#34; rather than
// named ones, and the agent file is compared byte for byte.
constexpr const char* kHomeEscaped = "Tom &amp; Jerry&#39;s &lt;home&gt; &#34;q&#34;";

// Holds one home folder and one fake runner per test. Service() builds a new manager on every
// call, but all of them share fx, so installed files and recorded calls carry over from one
// manager to the next.
class LaunchdTest : public ::testing::Test {
 protected:
  LaunchdTest() : fx(kHomeName) {}
  std::unique_ptr<ServiceManager> Service() {
    // The callbacks in Host() capture a pointer to fx, so a manager must not be used after the
    // fixture is gone.
    auto s = NewLaunchdService(SkribConfig(), fx.Host());
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
  }
  std::string AgentPath() const { return fx.home + "/Library/LaunchAgents/skrib.plist"; }

  ServiceFixture fx;
};

using testutil::ModeOf;

TEST_F(LaunchdTest, InstallWritesTheAgentFile) {
  // A fixed mask makes the modes checked below independent of the caller's environment. It is
  // restored before the first ASSERT, which could otherwise return with the changed mask still
  // set.
  const mode_t old_mask = umask(022);
  auto installed = Service()->Install();
  umask(old_mask);
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  // Only the home folder's name is given in escaped form; the temporary path before it is expected
  // to appear in the file unchanged.
  const std::string home = fx.tmp.path() + "/" + kHomeEscaped;
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Disabled</key>\n"
      "\t<false/>\n"
      "\t<key>KeepAlive</key>\n"
      "\t<true/>\n"
      "\t<key>Label</key>\n"
      "\t<string>skrib</string>\n"
      "\t<key>ProgramArguments</key>\n"
      "\t<array>\n"
      "\t\t<string>" + home + "/bin/skrib</string>\n"
      "\t\t<string>run</string>\n"
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t<true/>\n"
      "\t<key>SessionCreate</key>\n"
      "\t<false/>\n"
      "\t<key>StandardErrorPath</key>\n"
      "\t<string>" + home + "/skrib.err.log</string>\n"
      "\t<key>StandardOutPath</key>\n"
      "\t<string>" + home + "/skrib.out.log</string>\n"
      "</dict>\n"
      "</plist>\n",
      *ReadFile(AgentPath()));
  EXPECT_EQ(0644u, ModeOf(AgentPath()));
  // A mask of 022 alone would let 0755 through, so 0700 shows that Install itself asks for a
  // private folder.
  EXPECT_EQ(0700u, ModeOf(fx.home + "/Library/LaunchAgents"));
  EXPECT_EQ(Argvs{}, fx.runner->calls);  // install alone does not load
}

// The manager can still be built, so the home folder is looked up only when an operation needs it.
// Install puts its own prefix before the error, while Status passes it on bare.
TEST_F(LaunchdTest, WithoutAHomeNothingCanBeDone) {
  auto host = fx.Host();
  host.home = []() -> Result<std::string> { return Fail(ErrNoUserHome); };
  auto service = NewLaunchdService(SkribConfig(), host);
  ASSERT_TRUE(service.has_value());
  auto installed = (*service)->Install();
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ("Failed to install skrib sync: User home directory not found.", installed.error().message());
  auto status = (*service)->Status();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ("User home directory not found.", status.error().message());
}

TEST_F(LaunchdTest, UninstallWhenAbsentFailsWithTheDeletionError) {
  auto gone = Service()->Uninstall();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ("Failed to uninstall skrib sync: remove " + AgentPath() + ": No such file or directory",
            gone.error().message());
  // The added prefix must not hide the cause: callers can still recognise a missing file by its
  // kind, not just by its text.
  EXPECT_TRUE(IsNotExist(gone.error()));
  // The stop before the deletion was tried, and its failure did not matter.
  EXPECT_EQ((Argvs{{"launchctl", "unload", AgentPath()}}), fx.runner->calls);
}

TEST_F(LaunchdTest, StatusReadsThePidFromLaunchctl) {
  struct Case {
    const char* name;
    ProcessOutput list;  // what `launchctl list skrib` answers
    bool installed;
    const char* want;  // "running", "stopped" or the error
  };
  const std::string listing = "{\n\t\"LimitLoadToSessionType\" = \"Aqua\";\n\t\"Label\" = \"skrib\";\n";
  // A PID counts only when digits and then a semicolon follow, so "= 42" without the semicolon is
  // stopped. When launchctl does not know the service, the agent file decides: present means
  // stopped, absent means not installed.
  const Case cases[] = {
      {"running", {0, listing + "\t\"PID\" = 4242;\n};\n", ""}, true, "running"},
      {"loaded, not running", {0, listing + "\t\"LastExitStatus\" = 256;\n};\n", ""}, true, "stopped"},
      {"not loaded", {113, "", "Could not find service \"skrib\" in domain for port\n"}, true, "stopped"},
      {"no digits", {0, listing + "\t\"PID\" = ;\n};\n", ""}, true, "stopped"},
      {"no semicolon", {0, listing + "\t\"PID\" = 42\n", ""}, true, "stopped"},
      {"not installed", {113, "", "Could not find service\n"}, false, "the service is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the member of the same name, so that an agent file installed by one case cannot make
    // the last one look installed.
    ServiceFixture fx(kHomeName);
    fx.runner->answers["launchctl list skrib"] = c.list;
    auto service = NewLaunchdService(SkribConfig(), fx.Host());
    if (c.installed) {
      ASSERT_TRUE((*service)->Install().has_value());
    }
    auto status = (*service)->Status();
    EXPECT_EQ(c.want, testing::StatusText(status));
    if (!c.installed) {
      EXPECT_TRUE(status.error().Is(ErrNotInstalled));
    }
  }
}

TEST_F(LaunchdTest, StatusFailsWhenLaunchctlCannotRun) {
  // Here the command cannot be launched at all, unlike one that exits with a failure status.
  // Nothing is installed either, yet the launch error is what comes back, so launchctl is asked
  // before the absence of the file is reported.
  fx.runner->cannot_run = Error("exec: \"launchctl\": executable file not found in $PATH");
  auto status = Service()->Status();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ("exec: \"launchctl\": executable file not found in $PATH", status.error().message());
}

TEST_F(LaunchdTest, LaunchctlFailsOnExitStatusOrErrorOutput) {
  struct Case {
    ProcessOutput load;
    const char* error;  // after "Failed to start skrib sync: launchctl load <path>"; null: success
  };
  // With exit status 0, text on the error stream is a failure unless it has the line "Operation
  // now in progress" complete with its newline; without the newline it fails. A non-zero status
  // fails whatever the text says, and the text is then added after the status.
  const Case cases[] = {
      {{0, "", ""}, nullptr},
      {{0, "", "Operation now in progress\n"}, nullptr},
      {{0, "", "/x/skrib.plist: service already loaded\nOperation now in progress\n"}, nullptr},
      {{0, "", "Load failed: 5: Input/output error\n"}, ": Load failed: 5: Input/output error"},
      {{0, "", "Operation now in progress"}, ": Operation now in progress"},
      {{1, "", ""}, ": exit status 1"},
      {{1, "", "Operation now in progress\n"}, ": exit status 1: Operation now in progress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load.err);
    fx.runner->answers["launchctl load " + AgentPath()] = c.load;
    auto started = Service()->Start();
    if (!c.error) {
      EXPECT_TRUE(started.has_value()) << started.error().message();
      continue;
    }
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ("Failed to start skrib sync: launchctl load " + AgentPath() + c.error, started.error().message());
  }
}

// Install adds no call, Stop and Start one each, Restart an unload and a load, and Uninstall a
// last unload: 0+1+1+2+1 makes the five expected.
TEST_F(LaunchdTest, ControlCycle) {
  auto service = Service();
  ASSERT_TRUE(service->Install().has_value());
  ASSERT_TRUE(service->Stop().has_value());
  ASSERT_TRUE(service->Start().has_value());
  ASSERT_TRUE(service->Restart().has_value());
  ASSERT_TRUE(service->Uninstall().has_value());
  const std::string p = AgentPath();
  EXPECT_EQ((Argvs{{"launchctl", "unload", p},
                   {"launchctl", "load", p},
                   {"launchctl", "unload", p},
                   {"launchctl", "load", p},
                   {"launchctl", "unload", p}}),
            fx.runner->calls);
  // lstat does not follow links, so even a dangling link left at this path would fail the check.
  struct stat st;
  EXPECT_NE(0, lstat(p.c_str(), &st));
}

// Loading after a failed unload would hide the failure, so the single recorded call matters as
// much as the message. The error carries the restart prefix alone, with no stop prefix nested
// inside it.
TEST_F(LaunchdTest, RestartDoesNotStartWhenTheStopFailed) {
  fx.runner->answers["launchctl unload " + AgentPath()] = {0, "", "Unload failed: 5: Input/output error\n"};
  auto restarted = Service()->Restart();
  ASSERT_FALSE(restarted.has_value());
  EXPECT_EQ("Failed to restart skrib sync: launchctl unload " + AgentPath() + ": Unload failed: 5: Input/output error",
            restarted.error().message());
  EXPECT_EQ((Argvs{{"launchctl", "unload", AgentPath()}}), fx.runner->calls);
}

}  // namespace
}  // namespace skrib::platform
