// The realisations driving stand-in `launchctl` and `systemctl` programs
// through the real runner, and systemd's own reading of our unit file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/service_fixture.h"
#include "testutil/scoped_env.h"

namespace skrib::platform {
namespace {

using testing::ServiceFixture;
using testing::SkribConfig;

// A folder of stand-in programs put first on PATH. Each records its
// arguments, one per line and a "--" line after them, for Calls.
class FakeTools {
 public:
  explicit FakeTools(const std::string& dir) : bin_(dir + "/fake-bin"), log_(dir + "/calls.log") {
    mkdir(bin_.c_str(), 0700);
    path_.emplace("PATH", bin_ + ":" + std::string(getenv("PATH") ? getenv("PATH") : ""));
  }

  // `script` answers after the arguments are recorded; "$1" and so on hold them.
  void Add(const std::string& name, const std::string& script) {
    // The quoted "$@" keeps an argument with spaces on one line, and the closing mark separates
    // calls: list skrib is logged as list, skrib and --. The log's path stands in single quotes,
    // so it must not contain one.
    std::string body = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log_ +
                       "'\necho -- >> '" + log_ + "'\n" + script;
    ASSERT_TRUE(WriteFileAtomic(bin_ + "/" + name, body, {.mode = 0755}).has_value());
  }

  // Before the first call there is no log to read, which counts as no calls.
  std::string Calls() const { return ReadFile(log_).value_or(""); }

 private:
  std::string bin_;
  std::string log_;
  std::optional<testutil::ScopedEnv> path_;
};

ServiceHost RealRunnerHost(ServiceFixture& fx) {
  ServiceHost host = fx.Host();
  host.runner = std::make_shared<ProcessRunner>();
  return host;
}

TEST(ServiceCommandsTest, LaunchctlOnPath) {
  ServiceFixture fx("my home");
  FakeTools tools(fx.tmp.path());
  tools.Add("launchctl",
            "case \"$1\" in\n"
            "  list) printf '{\\n\\t\"Label\" = \"skrib\";\\n\\t\"PID\" = 777;\\n};\\n' ;;\n"
            "  unload) echo 'Unload failed: 5: Input/output error' >&2 ;;\n"
            "esac\n");
  auto service = NewLaunchdService(SkribConfig(), RealRunnerHost(fx));
  ASSERT_TRUE(service.has_value());
  ASSERT_TRUE((*service)->Install().has_value());
  EXPECT_TRUE((*service)->Start().has_value());
  auto status = (*service)->Status();
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(ServiceStatus::kRunning, *status);
  auto stopped = (*service)->Stop();
  ASSERT_FALSE(stopped.has_value());
  const std::string agent = fx.home + "/Library/LaunchAgents/skrib.plist";
  EXPECT_EQ("Failed to stop skrib sync: launchctl unload " + agent + ": Unload failed: 5: Input/output error",
            stopped.error().message());
  // The path with its space arrived as one argument.
  EXPECT_EQ("load\n" + agent + "\n--\nlist\nskrib\n--\nunload\n" + agent + "\n--\n", tools.Calls());
}

TEST(ServiceCommandsTest, SystemctlOnPath) {
  ServiceFixture fx("my home");
  FakeTools tools(fx.tmp.path());
  // The script looks at the second argument because the first is --user in each call.
  tools.Add("systemctl",
            "case \"$2\" in\n"
            "  enable) echo \"Created symlink $HOME/x.\" >&2 ;;\n"
            "  show) printf 'MainPID=31\\nActiveState=active\\n' ;;\n"
            "  start) echo 'Job for skrib.service failed.' >&2; exit 1 ;;\n"
            "esac\n");
  auto service = NewSystemdService(SkribConfig(), RealRunnerHost(fx));
  ASSERT_TRUE(service.has_value());
  // Here enable also writes to stderr and exits with 0, yet Install must succeed: for systemctl
  // such output is only a notice.
  auto installed = (*service)->Install();
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  auto status = (*service)->Status();
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(ServiceStatus::kRunning, *status);
  auto started = (*service)->Start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ("Failed to start skrib sync: systemctl --user start skrib.service: exit status 1: "
            "Job for skrib.service failed.",
            started.error().message());
  // The order matters as well as the arguments: daemon-reload makes systemd read the new unit file
  // before enable names it.
  EXPECT_EQ(
      "--user\ndaemon-reload\n--\n"
      "--user\nenable\nskrib.service\n--\n"
      "--user\nshow\nskrib.service\n--property=ActiveState,MainPID\n--\n"
      "--user\nstart\nskrib.service\n--\n",
      tools.Calls());
}

TEST(ServiceCommandsTest, SystemdAcceptsTheUnitFile) {
  if (access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  // In a unit file % starts a specifier and $ a variable, while quotes and backslashes affect how
  // a command line is split. The second home holds them all, so an escape left out would show.
  for (const char* home : {"plain", "R&D 100% \"$HOME\" \\x it's"}) {
    SCOPED_TRACE(home);
    ServiceFixture fx(home);
    mkdir((fx.home + "/bin").c_str(), 0700);
    // The verification also checks that the program the unit starts exists and is executable, so
    // an empty script takes its place.
    ASSERT_TRUE(WriteFileAtomic(fx.home + "/bin/skrib", "#!/bin/sh\n", {.mode = 0755}).has_value());
    auto service = NewSystemdService(SkribConfig(), fx.Host());
    ASSERT_TRUE((*service)->Install().has_value());
    auto out = RunProcess({"/usr/bin/systemd-analyze", "verify", fx.home + "/.config/systemd/user/skrib.service"});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(0, out->exit_status);
    // Warnings may leave the exit status at 0, so the output has to be empty too.
    EXPECT_EQ("", out->out + out->err);
  }
}

}  // namespace
}  // namespace skrib::platform
