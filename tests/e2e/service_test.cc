// The service control commands of the real binary, which drives systemd on
// Linux, against a stand-in `systemctl` on PATH.
#include <gtest/gtest.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kInstalled[] = "✓ skrib service installed and started — it now auto-starts on login.\n";
constexpr char kNote[] = "note: not logged in yet — run `skrib login` so the service can sync.\n";
constexpr char kSignedOut[] = "not signed in — run: skrib login\n";
constexpr char kNotInstalled[] = "the service is not installed — run: skrib install\n";

std::string Call(const std::vector<std::string>& args) {
  std::string out = "--user\n";
  for (const auto& a : args) out += a + "\n";
  return out + "--\n";
}
const std::string kShow = Call({"show", "skrib.service", "--property=ActiveState,MainPID"});
const std::string kStart = Call({"start", "skrib.service"});
const std::string kStop = Call({"stop", "skrib.service"});

class ServiceTest : public ::testing::Test {
 protected:
  // The command's exit status and both streams, in one text for a compact
  // comparison.
  std::string Run(std::vector<std::string> args) {
    auto r = pc_.Skrib(std::move(args));
    return std::to_string(r.exit_status) + "\nout: " + r.out + "err: " + r.err;
  }
  static std::string Printed(int status, const std::string& out, const std::string& err = "") {
    return std::to_string(status) + "\nout: " + out + "err: " + err;
  }
  std::string Unit() const { return ReadAll(pc_.unit()); }

  Computer pc_;
};

TEST_F(ServiceTest, InstallStopStartRestartUninstall) {
  EXPECT_EQ(Printed(1, "", "status: " + std::string(kNotInstalled)), Run({"status"}));
  EXPECT_EQ(Printed(0, kInstalled, kNote), Run({"install"}));
  EXPECT_NE(std::string::npos, Unit().find("\nExecStart=" + std::string(SKRIB_BIN) + " run\n")) << Unit();
  EXPECT_EQ(Printed(0, "skrib service: running\n" + std::string(kSignedOut)), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: stop\n"), Run({"stop"}));
  EXPECT_EQ(Printed(0, "skrib service: stopped\n" + std::string(kSignedOut)), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: start\n"), Run({"start"}));
  EXPECT_EQ(Printed(0, "skrib service: running\n" + std::string(kSignedOut)), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: restart\n"), Run({"restart"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: uninstall\n"), Run({"uninstall"}));
  EXPECT_FALSE(Exists(pc_.unit()));
  EXPECT_EQ(Printed(1, "", "status: " + std::string(kNotInstalled)), Run({"status"}));

  // Each command asks for the service's state first.
  EXPECT_EQ(kShow +                                                                            // status
                kShow + Call({"daemon-reload"}) + Call({"enable", "skrib.service"}) + kStart + // install
                kShow +                                                                        // status
                kShow + kStop + kShow + kShow + kStart + kShow + kShow + kStop + kStart +      // ... restart
                kShow + kStop + Call({"disable", "skrib.service"}) + Call({"daemon-reload"}) + // uninstall
                kShow,
            pc_.ToolCalls());
}

TEST_F(ServiceTest, InstallWhenSignedInHasNoNote) {
  mkdir((pc_.config() + "/skrib").c_str(), 0700);
  WriteInPlace(pc_.credentials(), R"({"api_base":"http://127.0.0.1:9","device_token":"tok"})");
  EXPECT_EQ(Printed(0, kInstalled), Run({"install"}));
}

TEST_F(ServiceTest, InstallTwiceKeepsTheFirstUnit) {
  ASSERT_EQ(0, pc_.Skrib({"install"}).exit_status);
  WriteInPlace(pc_.unit(), "[Unit]\n# edited\n");
  EXPECT_EQ(Printed(1, "",
                    "install: the service is already installed; skrib restart applies a new binary, skrib "
                    "uninstall removes it\n"),
            Run({"install"}));
  EXPECT_EQ("[Unit]\n# edited\n", Unit());
}

TEST_F(ServiceTest, InstallReportsSuccessWhenTheStartFails) {
  pc_.StartFails();
  EXPECT_EQ(Printed(0, kInstalled, kNote), Run({"install"}));
  EXPECT_EQ(Printed(0, "skrib service: stopped\n" + std::string(kSignedOut)), Run({"status"}));
  EXPECT_EQ(Printed(1, "",
                    "start: Failed to start skrib sync: systemctl --user start skrib.service: exit status 1: "
                    "Job for skrib.service failed because the control process exited with error code.\n"),
            Run({"start"}));
}

// Plain words, not the service manager's: what is missing and what to run.
TEST_F(ServiceTest, ControlWithoutAUnit) {
  for (const std::string word : {"uninstall", "start", "restart", "status"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Printed(1, "", word + ": " + kNotInstalled), Run({word}));
  }
  EXPECT_EQ(Printed(0, "nothing is running: neither the skrib service nor a skrib run is syncing this computer\n"),
            Run({"stop"}));
  // Only asked, never told to act.
  EXPECT_EQ(std::string::npos, pc_.ToolCalls().find("\nstop\n")) << pc_.ToolCalls();
}

TEST_F(ServiceTest, TheUnitCarriesTheConfigurationAndBackendOfTheShell) {
  auto r = pc_.Skrib({"install"}, {{"SKRIB_API_BASE", "http://127.0.0.1:9/x y"}});
  EXPECT_EQ(0, r.exit_status) << r.err;
  EXPECT_NE(std::string::npos, Unit().find("\nEnvironment=\"SKRIB_CONFIG_HOME=" + pc_.config() +
                                           "\"\nEnvironment=\"SKRIB_API_BASE=http://127.0.0.1:9/x y\"\n"))
      << Unit();
  EXPECT_EQ(std::string::npos, Unit().find("token")) << Unit();
}

}  // namespace
}  // namespace skrib::e2e
