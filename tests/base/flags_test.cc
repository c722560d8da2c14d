#include "base/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace skrib {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// The flags of `add`, the richest flag set of the program.
// Help and errors are kept apart, as standard output and standard error.
struct AddFlags {
  std::ostringstream help, out;
  FlagSet set{"add", help, out};
  std::string* doc = set.String("doc", "", "Google Doc ID or URL to link", "<docId|url>");
  bool* create = set.Bool("create", false, "create a new Google Doc to sync with (instead of --doc)");
  std::string* title = set.String("title", "", "title for the new Doc (with --create; defaults to the file name)", "T");
  bool* pick = set.Bool("pick", false, "choose an existing Google Doc in the browser (Google Picker)");
  std::string* api = set.String("api", "", "override API base", "URL");
};

// In the order declared, named as users type them.
constexpr std::string_view kAddUsage =
    "Usage of add:\n"
    "  --doc <docId|url>\n"
    "    \tGoogle Doc ID or URL to link\n"
    "  --create\n"
    "    \tcreate a new Google Doc to sync with (instead of --doc)\n"
    "  --title T\n"
    "    \ttitle for the new Doc (with --create; defaults to the file name)\n"
    "  --pick\n"
    "    \tchoose an existing Google Doc in the browser (Google Picker)\n"
    "  --api URL\n"
    "    \toverride API base\n"
    "  -h, --help\n"
    "    \tshow this help\n";

TEST(FlagsTest, ValueForms) {
  struct Case {
    Args args;
    std::string doc;
    bool create;
    Args rest;
  } cases[] = {
      {{"-doc", "x"}, "x", false, {}},
      {{"--doc", "x"}, "x", false, {}},
      {{"-doc=x"}, "x", false, {}},
      {{"--doc=a=b"}, "a=b", false, {}},
      {{"-doc="}, "", false, {}},
      {{"-create"}, "", true, {}},
      {{"--create=true"}, "", true, {}},
      {{"-create=false"}, "", false, {}},
      {{"-create", "false"}, "", true, {"false"}},  // a boolean never takes the next argument
      {{"-create", "file.md", "-doc", "x"}, "", true, {"file.md", "-doc", "x"}},
      {{"--", "-doc", "x"}, "", false, {"-doc", "x"}},
      {{"-", "-doc", "x"}, "", false, {"-", "-doc", "x"}},
      {{"-doc", "-create"}, "-create", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    AddFlags f;
    ASSERT_TRUE(f.set.Parse(c.args).has_value()) << f.out.str();
    EXPECT_EQ(c.doc, *f.doc);
    EXPECT_EQ(c.create, *f.create);
    EXPECT_EQ(c.rest, f.set.Args());
    EXPECT_EQ("", f.out.str());
    EXPECT_EQ("", f.help.str());
  }
}

TEST(FlagsTest, ErrorsAreReportedWithTheFlagList) {
  struct Case {
    Args args;
    std::string message;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: --nope"},
      {{"-doc"}, "flag needs an argument: -doc"},
      {{"--title"}, "flag needs an argument: --title"},
      {{"---doc"}, "bad flag syntax: ---doc"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--create=maybe"}, "invalid boolean value \"maybe\" for --create: not true or false"},
      {{"-doc", "x", "--Doc", "y"}, "flag provided but not defined: --Doc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    AddFlags f;
    auto r = f.set.Parse(c.args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(c.message, r.error().message());
    EXPECT_EQ(c.message + "\n" + std::string(kAddUsage), f.out.str());
    EXPECT_EQ("", f.help.str());
  }
}

TEST(FlagsTest, HelpGoesToTheHelpStreamWithTheDescription) {
  for (const Args& args : {Args{"-h"}, Args{"-help"}, Args{"--help"}, Args{"--create", "--help", "--bogus"}}) {
    SCOPED_TRACE(args.front());
    AddFlags f;
    f.set.Describe("usage: skrib add <file.md> ...", "Links a file.");
    auto r = f.set.Parse(args);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(ErrHelp));
    EXPECT_EQ("usage: skrib add <file.md> ...\n\nLinks a file.\n\n" + std::string(kAddUsage), f.help.str());
    EXPECT_EQ("", f.out.str());
  }
}

TEST(FlagsTest, MisuseAfterParsingIsReportedWithTheFlagList) {
  AddFlags f;
  auto r = f.set.Misuse("unexpected argument: extra");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("unexpected argument: extra", r.error().message());
  EXPECT_EQ("unexpected argument: extra\n" + std::string(kAddUsage), f.out.str());
}

TEST(FlagsTest, DefaultsShownForNonZeroValues) {
  std::ostringstream out;
  FlagSet set("run", out, out);
  set.String("api", "", "override API base");
  Duration* interval = set.DurationFlag("interval", 1h, "Google poll-interval backstop (local edits sync instantly)");
  set.String("name", "x y", "a name");
  set.Bool("v", true, "verbose");
  set.PrintUsage();
  EXPECT_EQ(
      "Usage of run:\n"
      "  --api string\n"
      "    \toverride API base\n"
      "  --interval duration\n"
      "    \tGoogle poll-interval backstop (local edits sync instantly) (default 1h0m0s)\n"
      "  --name string\n"
      "    \ta name (default \"x y\")\n"
      "  -v\tverbose (default true)\n"
      "  -h, --help\n"
      "    \tshow this help\n",
      out.str());
  EXPECT_EQ(1h, *interval);
}

TEST(FlagsTest, DurationValuesAndTheirChecks) {
  std::ostringstream out;
  FlagSet set("run", out, out);
  Duration* interval = set.DurationFlag("interval", 1h, "poll");
  set.Require("interval", [interval]() -> Result<void> {
    if (*interval < 1s) return Fail("must be at least 1s");
    return Ok();
  });
  ASSERT_TRUE(set.Parse({"--interval", "20s"}).has_value());
  EXPECT_EQ(20s, *interval);
  ASSERT_TRUE(set.Parse({"--interval=1s"}).has_value());
  const std::pair<Args, std::string> bad[] = {
      {{"--interval=soon"}, "invalid value \"soon\" for flag --interval: not a duration such as 20s, 5m or 1h"},
      {{"-interval", "1ms"}, "invalid value \"1ms\" for flag -interval: must be at least 1s"},
      {{"--interval", "0"}, "invalid value \"0\" for flag --interval: must be at least 1s"},
  };
  for (const auto& [args, message] : bad) {
    SCOPED_TRACE(message);
    auto r = set.Parse(args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(message, r.error().message());
    EXPECT_EQ(1s, *interval) << "a refused value is not kept";
  }
}

TEST(FlagsTest, ParseStopsAtFirstBadFlagKeepingEarlierValues) {
  std::ostringstream out;
  FlagSet set("login", out, out);
  std::string* api = set.String("api", "https://default", "skrib API base URL");
  ASSERT_FALSE(set.Parse({"--api", "http://x", "--bogus", "--api", "http://y"}).has_value());
  EXPECT_EQ("http://x", *api);
}

// `add` takes flags before and after its file argument: parse, take the
// non-flag as a file, resume with what follows.
TEST(FlagsTest, InterspersedArguments) {
  struct Case {
    Args args;
    Args files;
    bool create;
    std::string title;
  } cases[] = {
      {{"notes.md", "--create"}, {"notes.md"}, true, ""},
      {{"--create", "notes.md"}, {"notes.md"}, true, ""},
      {{"--title", "T", "a.md", "--create", "b.md"}, {"a.md", "b.md"}, true, "T"},
      {{"a.md", "--", "--create"}, {"a.md", "--create"}, false, ""},
      {{"--", "-odd.md", "--create"}, {"-odd.md"}, true, ""},
      {{"-", "--create"}, {"-"}, true, ""},
      {{}, {}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    AddFlags f;
    ASSERT_TRUE(f.set.ParseInterspersed(c.args).has_value()) << f.out.str();
    EXPECT_EQ(c.files, f.set.Args());
    EXPECT_EQ(c.create, *f.create);
    EXPECT_EQ(c.title, *f.title);
  }
  AddFlags f;
  auto r = f.set.ParseInterspersed({"a.md", "--bogus"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("flag provided but not defined: --bogus", r.error().message());
}

}  // namespace
}  // namespace skrib
