/*
 * Checks that a restart happens only when launchctl shows the agent running, and that success is
 * printed only when the restart worked. A real launchd manager is built on a fixture whose runner
 * answers from a script and records each command line, so the checks cover the return value, the
 * printed text and the exact commands.
 */
#include "skrib/restart_if_running.h"

#include <sstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/service_fixture.h"

namespace skrib::cli {
namespace {

using platform::ProcessOutput;
using platform::testing::Argvs;
using platform::testing::ServiceFixture;
using platform::testing::SkribConfig;

constexpr char kRunning[] = "{\n\t\"Label\" = \"skrib\";\n\t\"PID\" = 4242;\n};\n";
// Both listings come with exit code 0 in the cases below, so the code alone cannot tell them
// apart; this one has no PID entry.
constexpr char kLoadedNotRunning[] = "{\n\t\"Label\" = \"skrib\";\n\t\"LastExitStatus\" = 256;\n};\n";
constexpr char kRestarted[] = "  ↻ restarted the sync service to pick up the new linkage.\n";

// Against the launchd agent, with launchctl answering as scripted.
TEST(RestartIfRunningTest, RestartsOnlyARunningAgent) {
  struct Case {
    std::string name;
    bool installed;
    ProcessOutput list;
    ProcessOutput unload;
    bool restarted;
    bool tried_restart;
  } cases[] = {
      {"running", true, {0, kRunning, ""}, {}, true, true},
      {"installed, stopped", true, {0, kLoadedNotRunning, ""}, {}, false, false},
      {"not loaded", true, {113, "", "Could not find service \"skrib\" in domain for port\n"}, {}, false, false},
      {"not installed", false, {113, "", ""}, {}, false, false},
      {"restart refused", true, {0, kRunning, ""}, {0, "", "Unload failed: 5: Input/output error\n"}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture fx("home");
    const std::string agent = fx.home + "/Library/LaunchAgents/skrib.plist";
    if (c.installed) {
      ASSERT_TRUE(MakeDirs(fx.home + "/Library/LaunchAgents", 0700).has_value());
      ASSERT_TRUE(WriteFileAtomic(agent, "<plist/>").has_value());
    }
    fx.runner->answers["launchctl list skrib"] = c.list;
    fx.runner->answers["launchctl unload " + agent] = c.unload;
    auto manager = platform::NewLaunchdService(SkribConfig(), fx.Host());
    ASSERT_TRUE(manager.has_value());

    std::ostringstream out;
    EXPECT_EQ(c.restarted, detail::restartIfRunning(**manager, out));
    EXPECT_EQ(c.restarted ? kRestarted : "", out.str());
    // The whole list is compared, so order and number count: the state is asked once even with no
    // plist installed, and a load comes only after an unload that worked.
    Argvs want = {{"launchctl", "list", "skrib"}};
    if (c.tried_restart) want.push_back({"launchctl", "unload", agent});
    if (c.restarted) want.push_back({"launchctl", "load", agent});
    EXPECT_EQ(want, fx.runner->calls);
  }
}

TEST(RestartIfRunningTest, ServiceSystemThatCannotRunIsNotRunning) {
  ServiceFixture fx("home");
  // Here the command cannot be started at all, unlike a nonzero exit; the caller gets a plain
  // false and no output.
  fx.runner->cannot_run = Error("exec: \"launchctl\": executable file not found in $PATH");
  auto manager = platform::NewLaunchdService(SkribConfig(), fx.Host());
  std::ostringstream out;
  EXPECT_FALSE(detail::restartIfRunning(**manager, out));
  EXPECT_EQ("", out.str());
}

}  // namespace
}  // namespace skrib::cli
