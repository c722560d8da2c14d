// The executable's entry as a user meets it: usage, version and exit
// statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil/run_process.h"
#include "testutil/temp_dir.h"

namespace skrib {
namespace {

constexpr char kUsage[] =
    "usage: skrib <login|add|run|install|start|stop|status|token|version> [flags]\n"
    "  add <file.md> --doc <docId|url>    link an existing Google Doc\n"
    "  add <file.md> --create [--title T] create a new Doc to sync with\n"
    "  add <file.md> --pick               choose an existing Doc in the browser\n"
    "  install                            run as a background service (auto-starts on login)\n"
    "  uninstall | start | stop | restart | status\n"
    "  run [--interval 20s]               watch + sync in the foreground (Ctrl-C to stop)\n";

// Every run gets a configuration folder of its own, so nothing of the user
// running the tests is read or written.
testutil::RunResult Skrib(const testutil::TempDir& home, std::vector<std::string> args) {
  return testutil::RunBinary(SKRIB_BIN, {.args = std::move(args),
                                         .env = {{"SKRIB_CONFIG_HOME", home.path()}, {"HOME", home.path()}},
                                         .time_limit = std::chrono::seconds(20)});
}

TEST(CliTest, MisusePrintsUsageAndExitsTwo) {
  testutil::TempDir home;
  const std::vector<std::vector<std::string>> cases = {
      {}, {"help"}, {"-h"}, {"--help"}, {"VERSION"}, {"Version"}, {""}, {"nosuchcommand", "version"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
    auto r = Skrib(home, args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(2, r.exit_status);
    EXPECT_EQ(kUsage, r.err);
    EXPECT_EQ("", r.out);
  }
}

TEST(CliTest, VersionWordsPrintTheVersionLine) {
  testutil::TempDir home;
  const std::vector<std::vector<std::string>> cases = {
      {"version"}, {"version", "extra"}, {"-v"}, {"--version"}, {"--version", "--bogus"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    auto r = Skrib(home, args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_EQ("skrib 0.1.0\n", r.out);
    EXPECT_EQ("", r.err);
  }
}

}  // namespace
}  // namespace skrib
