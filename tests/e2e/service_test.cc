// The service control commands of the real binary, which drives systemd on
// Linux, against a stand-in `systemctl` on PATH.
#include <gtest/gtest.h>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kInstalled[] = "✓ skrib service installed and started — it now auto-starts on login.\n";
constexpr char kNote[] = "note: not logged in yet — run `skrib login` so the service can sync.\n";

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
  EXPECT_EQ(Printed(1, "", "status: the service is not installed\n"), Run({"status"}));
  EXPECT_EQ(Printed(0, kInstalled, kNote), Run({"install"}));
  EXPECT_NE(std::string::npos, Unit().find("\nExecStart=" + std::string(SKRIB_BIN) + " run\n")) << Unit();
  EXPECT_EQ(Printed(0, "skrib service: running\n"), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: stop\n"), Run({"stop"}));
  EXPECT_EQ(Printed(0, "skrib service: stopped\n"), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: start\n"), Run({"start"}));
  EXPECT_EQ(Printed(0, "skrib service: running\n"), Run({"status"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: restart\n"), Run({"restart"}));
  EXPECT_EQ(Printed(0, "✓ skrib service: uninstall\n"), Run({"uninstall"}));
  EXPECT_FALSE(Exists(pc_.unit()));
  EXPECT_EQ(Printed(1, "", "status: the service is not installed\n"), Run({"status"}));

  EXPECT_EQ(kShow +                                                                          // status
                Call({"daemon-reload"}) + Call({"enable", "skrib.service"}) + kStart +       // install
                kShow + kStop + kShow + kStart + kShow + kStop + kStart +                    // ... restart
                kStop + Call({"disable", "skrib.service"}) + Call({"daemon-reload"}) +       // uninstall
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
  EXPECT_EQ(Printed(1, "", kNote + ("install: Failed to install skrib sync: Init already exists: " + pc_.unit() + "\n")),
            Run({"install"}));
  EXPECT_EQ("[Unit]\n# edited\n", Unit());
}

TEST_F(ServiceTest, InstallReportsSuccessWhenTheStartFails) {
  pc_.StartFails();
  EXPECT_EQ(Printed(0, kInstalled, kNote), Run({"install"}));
  EXPECT_EQ(Printed(0, "skrib service: stopped\n"), Run({"status"}));
  EXPECT_EQ(Printed(1, "",
                    "start: Failed to start skrib sync: systemctl --user start skrib.service: exit status 1: "
                    "Job for skrib.service failed because the control process exited with error code.\n"),
            Run({"start"}));
}

TEST_F(ServiceTest, ControlWithoutAUnit) {
  const std::string stopFailed =
      "systemctl --user stop skrib.service: exit status 5: Failed to stop skrib.service: Unit skrib.service not "
      "loaded.\n";
  EXPECT_EQ(Printed(1, "", "uninstall: Failed to uninstall skrib sync: remove " + pc_.unit() +
                               ": No such file or directory\n"),
            Run({"uninstall"}));
  EXPECT_EQ(Printed(1, "", "stop: Failed to stop skrib sync: " + stopFailed), Run({"stop"}));
  EXPECT_EQ(Printed(1, "", "restart: Failed to restart skrib sync: " + stopFailed), Run({"restart"}));
}

}  // namespace
}  // namespace skrib::e2e
