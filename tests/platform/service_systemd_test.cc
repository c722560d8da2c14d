/*
 * Drives the systemd realisation through a fake runner and a temporary home folder, and checks its
 * text helpers directly. The fixture tests compare the unit file, the recorded systemctl calls and
 * the error text after each operation. The helper tests pin down the escaping, which differs
 * between command words, the executable's path and environment values because systemd expands each
 * of them differently. A change to one of these rules therefore usually shows up both in a helper
 * table and in a unit file comparison.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "platform/service.h"
#include "platform/service_fixture.h"
#include "platform/service_systemd.h"

namespace skrib::platform {
namespace {

using testing::Argvs;
using testing::ServiceFixture;
using testing::SkribConfig;

// A home folder with what a unit file must escape: specifiers, variables,
// spaces, quotes and backslashes, and "&" that it must not touch.
constexpr const char* kHomeName = "R&D 100% \"$HOME\" \\x";

// Managers made by Service() share the runner and home folder in fx, so the recorded calls
// accumulate over a whole test.
class SystemdTest : public ::testing::Test {
 protected:
  SystemdTest() : fx(kHomeName) {}
  std::unique_ptr<ServiceManager> Service() {
    auto s = NewSystemdService(SkribConfig(), fx.Host());
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
  }
  std::string UnitPath() const { return fx.home + "/.config/systemd/user/skrib.service"; }

  ServiceFixture fx;
};

// The prepared answer has text on the error stream but exit status 0, and Install must still
// succeed: for systemctl the status decides, not the stream.
TEST_F(SystemdTest, InstallWritesTheUnitAndEnablesIt) {
  // Answers as the real systemctl does: progress on the error stream.
  fx.runner->answers["systemctl --user enable skrib.service"] = {
      0, "", "Created symlink /x/default.target.wants/skrib.service → /x/skrib.service.\n"};
  // Fixes the mask so that 0644 below does not depend on the environment, and restores it before
  // an ASSERT can leave the test.
  const mode_t old_mask = umask(022);
  auto installed = Service()->Install();
  umask(old_mask);
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  const std::string t = fx.tmp.path();
  // The same home folder is escaped in two ways. In ExecStart the path is a quoted word, so "%",
  // "$", quotes and backslashes are all escaped; in the log paths only "%" is doubled and the rest
  // stays literal. The quote and the backslash in the path are also why the program is started
  // through /usr/bin/env.
  EXPECT_EQ(
      "[Unit]\n"
      "Description=Keeps local Markdown files two-way synced with Google Docs.\n"
      "\n"
      "[Service]\n"
      "ExecStart=/usr/bin/env \"" + t + "/R&D 100%% \\\"$$HOME\\\" \\\\x/bin/skrib\" run\n"
      "Restart=always\n"
      "RestartSec=10\n"
      "StandardOutput=append:" + t + "/R&D 100%% \"$HOME\" \\x/skrib.out.log\n"
      "StandardError=append:" + t + "/R&D 100%% \"$HOME\" \\x/skrib.err.log\n"
      "\n"
      "[Install]\n"
      "WantedBy=default.target\n",
      *ReadFile(UnitPath()));
  struct stat st;
  ASSERT_EQ(0, stat(UnitPath().c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  // The order matters: systemd must reread its unit files before it is asked to enable the new
  // one.
  EXPECT_EQ((Argvs{{"systemctl", "--user", "daemon-reload"}, {"systemctl", "--user", "enable", "skrib.service"}}),
            fx.runner->calls);
}

TEST(SystemdExecWordTest, SystemdReadsBackTheWord) {
  // "%" and "$" are doubled without needing quotes, while spaces, quotes, backslashes and control
  // characters put the word in quotes. An empty word needs quotes or it would vanish from the
  // command. A lone ";" separates commands in systemd and is escaped, but inside a word, as in
  // "a;b", it is ordinary.
  const struct {
    const char* word;
    const char* want;
  } cases[] = {
      {"run", "run"},
      {"/usr/local/bin/skrib", "/usr/local/bin/skrib"},
      {"", "\"\""},
      {"/a b/c", "\"/a b/c\""},
      {"100%", "100%%"},
      {"$HOME", "$$HOME"},
      {"a\"b", "\"a\\\"b\""},
      {"it's", "\"it's\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""},
      {"bell\a", "\"bell\\x07\""},
      {";", "\\;"},
      {"a;b", "a;b"},
      {"R&D", "R&D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(c.want, detail::SystemdExecWord(c.word));
  }
}

// Environment= expands specifiers but not variables, and unquotes C-style:
// each value must reach the program exactly, and no value can end the line
// and start another setting.
TEST(SystemdEnvironmentTest, SystemdReadsBackTheValue) {
  // Unlike command words, even a plain value is quoted, together with its name. The newline in the
  // last case becomes \x0a, so the text after it remains part of the value on the same line.
  const struct {
    const char* value;
    const char* want;
  } cases[] = {
      {"/home/me/.config", "Environment=\"V=/home/me/.config\"\n"},
      {"a b", "Environment=\"V=a b\"\n"},
      {"100%", "Environment=\"V=100%%\"\n"},
      {"$HOME", "Environment=\"V=$HOME\"\n"},
      {"a\"b\\c", "Environment=\"V=a\\\"b\\\\c\"\n"},
      {"x\n[Service]\nExecStart=/bin/evil", "Environment=\"V=x\\x0a[Service]\\x0aExecStart=/bin/evil\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, detail::SystemdEnvironment("V", c.value));
  }
}

// The leading " run\n" is the end of the ExecStart line, so the search also fixes the position:
// the variables follow it directly, in configured order, before Restart.
TEST_F(SystemdTest, TheUnitSetsTheConfiguredEnvironment) {
  ServiceConfig config = SkribConfig();
  config.environment = {{"SKRIB_CONFIG_HOME", "/tmp/my config"}, {"SKRIB_API_BASE", "http://127.0.0.1:8080"}};
  auto s = NewSystemdService(config, fx.Host());
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE((*s)->Install().has_value());
  EXPECT_NE(std::string::npos, ReadFile(UnitPath())->find(" run\n"
                                                           "Environment=\"SKRIB_CONFIG_HOME=/tmp/my config\"\n"
                                                           "Environment=\"SKRIB_API_BASE=http://127.0.0.1:8080\"\n"
                                                           "Restart=always\n"))
      << *ReadFile(UnitPath());
}

// A path with a quote, an apostrophe or a backslash goes to /usr/bin/env as an argument instead of
// standing first. There it is an ordinary word, so "$x" is written "$$x", though it stays single
// when the path is run directly. env takes an argument containing "=" as a variable assignment, so
// a path that needs env and also has "=" cannot be started and is refused.
TEST(SystemdExecStartTest, RunsTheProgramDirectlyWhenSystemdAcceptsItsPath) {
  const struct {
    const char* exe;
    const char* want;  // null: refused
  } cases[] = {
      {"/usr/bin/skrib", "/usr/bin/skrib run"},
      {"/home/R&D/skrib", "/home/R&D/skrib run"},
      {"/home/a b/skrib", "\"/home/a b/skrib\" run"},
      {"/home/100%/skrib", "/home/100%%/skrib run"},
      {"/home/$x/skrib", "/home/$x/skrib run"},  // no variables in the executable's path
      {"/home/it's/skrib", "/usr/bin/env \"/home/it's/skrib\" run"},
      {"/home/a\"b/skrib", "/usr/bin/env \"/home/a\\\"b/skrib\" run"},
      {"/home/$x\\/skrib", "/usr/bin/env \"/home/$$x\\\\/skrib\" run"},
      {"/home/a=\"b/skrib", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    auto line = detail::SystemdExecStart(c.exe, {"run"});
    if (!c.want) {
      ASSERT_FALSE(line.has_value());
      EXPECT_EQ("cannot start " + Quote(c.exe) +
                    " from a systemd unit: its path holds a quote or a backslash, and \"=\"",
                line.error().message());
      continue;
    }
    ASSERT_TRUE(line.has_value()) << line.error().message();
    EXPECT_EQ(c.want, *line);
  }
}

TEST_F(SystemdTest, UnitFolderFollowsXdgConfigHome) {
  const struct {
    const char* xdg;  // relative to the temporary folder when it starts with "/"
    // Relative to the home folder. "/../xdg" therefore climbs out of it to the sibling folder
    // inside the same temporary folder.
    std::string want;
  } cases[] = {
      {"", "/.config/systemd/user/skrib.service"},
      {"/xdg", "/../xdg/systemd/user/skrib.service"},
      {"relative/xdg", "/.config/systemd/user/skrib.service"},  // not absolute: ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg);
    // A fresh home folder for each case, since the first and third expect the same path and a
    // leftover unit would make the later Install fail.
    ServiceFixture fx(kHomeName);
    // An absolute value is moved under the temporary folder so that nothing is written outside it;
    // the relative one is passed on as it is.
    if (*c.xdg) fx.env["XDG_CONFIG_HOME"] = c.xdg[0] == '/' ? fx.tmp.path() + c.xdg : c.xdg;
    auto service = NewSystemdService(SkribConfig(), fx.Host());
    ASSERT_TRUE((*service)->Install().has_value());
    struct stat st;
    EXPECT_EQ(0, stat((fx.home + c.want).c_str(), &st)) << fx.home + c.want;
  }
}

TEST_F(SystemdTest, UninstallWhenAbsentFailsWithTheDeletionError) {
  auto gone = Service()->Uninstall();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ("Failed to uninstall skrib sync: remove " + UnitPath() + ": No such file or directory",
            gone.error().message());
  // Only the stop is recorded. Once the deletion fails, the disable and daemon-reload of a normal
  // uninstall are not run.
  EXPECT_EQ((Argvs{{"systemctl", "--user", "stop", "skrib.service"}}), fx.runner->calls);
}

TEST_F(SystemdTest, StatusReadsActiveStateAndMainPid) {
  struct Case {
    const char* name;
    ProcessOutput show;
    bool installed;
    const char* want;
  };
  // Running takes both ActiveState=active and a main PID other than 0, in either order of the
  // lines. If systemctl fails, an installed unit counts as stopped. The last case gets the same
  // answer as "inactive", so only the missing unit file makes the difference.
  const Case cases[] = {
      {"running", {0, "ActiveState=active\nMainPID=4242\n", ""}, true, "running"},
      {"other order", {0, "MainPID=4242\nActiveState=active\n", ""}, true, "running"},
      {"inactive", {0, "MainPID=0\nActiveState=inactive\n", ""}, true, "stopped"},
      {"active without a process", {0, "MainPID=0\nActiveState=active\n", ""}, true, "stopped"},
      {"restarting", {0, "MainPID=0\nActiveState=activating\n", ""}, true, "stopped"},
      {"no user manager", {1, "", "Failed to connect to bus: No medium found\n"}, true, "stopped"},
      {"not installed", {0, "MainPID=0\nActiveState=inactive\n", ""}, false, "the service is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture fx(kHomeName);
    fx.runner->answers["systemctl --user show skrib.service --property=ActiveState,MainPID"] = c.show;
    auto service = NewSystemdService(SkribConfig(), fx.Host());
    if (c.installed) {
      ASSERT_TRUE((*service)->Install().has_value());
    }
    auto status = (*service)->Status();
    EXPECT_EQ(c.want, testing::StatusText(status));
  }
}

// The message is built from the operation, the full command line, the exit status and the error
// output without its trailing newline.
TEST_F(SystemdTest, SystemctlFailsOnItsExitStatus) {
  fx.runner->answers["systemctl --user start skrib.service"] = {5, "", "Unit skrib.service not found.\n"};
  auto started = Service()->Start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ("Failed to start skrib sync: systemctl --user start skrib.service: exit status 5: "
            "Unit skrib.service not found.",
            started.error().message());
}

// Restart shows up as a stop and a start, not as systemctl's own restart. Uninstall stops,
// disables and then reloads, which with Install's two calls, one each for Stop and Start, and
// Restart's two makes nine.
TEST_F(SystemdTest, ControlCycle) {
  auto service = Service();
  ASSERT_TRUE(service->Install().has_value());
  ASSERT_TRUE(service->Stop().has_value());
  ASSERT_TRUE(service->Start().has_value());
  ASSERT_TRUE(service->Restart().has_value());
  ASSERT_TRUE(service->Uninstall().has_value());
  // Adds the common prefix, so ctl({"daemon-reload"}) stands for systemctl --user daemon-reload.
  auto ctl = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"systemctl", "--user"});
    return args;
  };
  EXPECT_EQ((Argvs{ctl({"daemon-reload"}), ctl({"enable", "skrib.service"}), ctl({"stop", "skrib.service"}),
                   ctl({"start", "skrib.service"}), ctl({"stop", "skrib.service"}), ctl({"start", "skrib.service"}),
                   ctl({"stop", "skrib.service"}), ctl({"disable", "skrib.service"}), ctl({"daemon-reload"})}),
            fx.runner->calls);
  struct stat st;
  EXPECT_NE(0, lstat(UnitPath().c_str(), &st));
}

}  // namespace
}  // namespace skrib::platform
