/*
 * Checks two gates that command-line input passes: checkAPIBase, which accepts only http and https
 * addresses with a host, and parseFlags, which either lets a command go on or names the exit code
 * to stop with. Help goes to the output stream, mistakes to the error stream.
 */
#include "skrib/command_flags.h"

#include <gtest/gtest.h>

#include <sstream>

#include "skrib/output.h"

namespace skrib::cli {
namespace {

TEST(CheckAPIBaseTest, OnlyWebAddressesWithAHost) {
  const std::pair<const char*, bool> cases[] = {
      {"https://skrib.app", true},
      {"http://127.0.0.1:8080", true},
      {"HTTP://127.0.0.1:8080/", true},
      {"https://skrib.app/base/", true},
      {"skrib.app", false},
      {"localhost:8080", false},
      {"ftp://skrib.app", false},
      {"https://", false},
      {"https:///path", false},
      {"http://?x", false},
      {"https:/skrib.app", false},
      {"", false},
  };
  for (const auto& [value, ok] : cases) {
    SCOPED_TRACE(value);
    auto r = checkAPIBase(value, false);
    EXPECT_EQ(ok, r.has_value());
    if (!ok) {
      EXPECT_EQ("not an http:// or https:// address", r.error().message());
    }
  }
  // The second argument decides whether an empty value passes; the same value is refused above
  // with false.
  EXPECT_TRUE(checkAPIBase("", true).has_value());
}

TEST(ParseFlagsTest, HelpMistakesAndStrayArguments) {
  struct Case {
    Args args;
    // nullopt means the command should go on.
    std::optional<int> exit;
    bool help;
    std::string err;  // how the error stream begins
  } cases[] = {
      {{}, std::nullopt, false, ""},
      {{"--interval", "2s"}, std::nullopt, false, ""},
      {{"--help"}, kExitOK, true, ""},
      {{"--interval", "1ms"}, kExitUsage, false, "invalid value \"1ms\" for flag --interval: must be at least 1s\n"},
      {{"extra"}, kExitUsage, false, "unexpected argument: extra\nsee: skrib run --help\n"},
      {{"--", "--help"}, kExitUsage, false, "unexpected argument: --help\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    FlagSet flags("run", out, err);
    Duration* interval = flags.DurationFlag("interval", std::chrono::hours(1), "poll", "DURATION");
    // Attached before parsing, so 1ms is refused as an invalid flag value while the arguments are
    // read.
    requireAtLeast(flags, "interval", interval, std::chrono::seconds(1));
    EXPECT_EQ(c.exit, parseFlags(flags, c.args));
    EXPECT_EQ(c.help, out.str().starts_with("usage: skrib run [--interval DURATION] [--api URL] [--quiet] [--verbose]\n\nSyncs")) << out.str();
    EXPECT_TRUE(err.str().starts_with(c.err)) << err.str();
    // Any text starts with an empty string, so the check above proves nothing for these cases.
    if (c.err.empty()) {
      EXPECT_EQ("", err.str());
    }
  }
}

}  // namespace
}  // namespace skrib::cli
