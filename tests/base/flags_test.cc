#include "base/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace skrib {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// The flags of `add`, the richest flag set of the program.
struct AddFlags {
  std::ostringstream out;
  FlagSet set{"add", out};
  std::string* doc = set.String("doc", "", "Google Doc ID or URL to link");
  bool* create = set.Bool("create", false, "create a new Google Doc to sync with (instead of --doc)");
  std::string* title = set.String("title", "", "title for the new Doc (with --create; defaults to the file name)");
  bool* pick = set.Bool("pick", false, "choose an existing Google Doc in the browser (Google Picker)");
  std::string* api = set.String("api", "", "override API base");
};

constexpr std::string_view kAddUsage =
    "Usage of add:\n"
    "  -api string\n"
    "    \toverride API base\n"
    "  -create\n"
    "    \tcreate a new Google Doc to sync with (instead of --doc)\n"
    "  -doc string\n"
    "    \tGoogle Doc ID or URL to link\n"
    "  -pick\n"
    "    \tchoose an existing Google Doc in the browser (Google Picker)\n"
    "  -title string\n"
    "    \ttitle for the new Doc (with --create; defaults to the file name)\n";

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
  }
}

TEST(FlagsTest, ErrorsAreReportedWithTheFlagList) {
  struct Case {
    Args args;
    std::string message;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-doc"}, "flag needs an argument: -doc"},
      {{"---doc"}, "bad flag syntax: ---doc"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-create=maybe"}, "invalid boolean value \"maybe\" for -create: parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    AddFlags f;
    auto r = f.set.Parse(c.args);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(c.message, r.error().message());
    EXPECT_EQ(c.message + "\n" + std::string(kAddUsage), f.out.str());
  }
}

TEST(FlagsTest, HelpPrintsTheListAlone) {
  for (const char* arg : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(arg);
    AddFlags f;
    auto r = f.set.Parse({arg});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(ErrHelp));
    EXPECT_EQ(kAddUsage, f.out.str());
  }
}

TEST(FlagsTest, DefaultsShownForNonZeroValues) {
  std::ostringstream out;
  FlagSet set("run", out);
  set.String("api", "", "override API base");
  Duration* interval = set.DurationFlag("interval", 1h, "Google poll-interval backstop (local edits sync instantly)");
  set.String("name", "x y", "a name");
  set.Bool("v", true, "verbose");
  set.PrintUsage();
  EXPECT_EQ(
      "Usage of run:\n"
      "  -api string\n"
      "    \toverride API base\n"
      "  -interval duration\n"
      "    \tGoogle poll-interval backstop (local edits sync instantly) (default 1h0m0s)\n"
      "  -name string\n"
      "    \ta name (default \"x y\")\n"
      "  -v\tverbose (default true)\n",
      out.str());
  EXPECT_EQ(1h, *interval);
}

TEST(FlagsTest, DurationValues) {
  std::ostringstream out;
  FlagSet set("run", out);
  Duration* interval = set.DurationFlag("interval", 1h, "poll");
  ASSERT_TRUE(set.Parse({"--interval", "20s"}).has_value());
  EXPECT_EQ(20s, *interval);
  auto bad = set.Parse({"--interval=soon"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ("invalid value \"soon\" for flag -interval: parse error", bad.error().message());
}

TEST(FlagsTest, ParseStopsAtFirstBadFlagKeepingEarlierValues) {
  std::ostringstream out;
  FlagSet set("login", out);
  std::string* api = set.String("api", "https://default", "skrib API base URL");
  ASSERT_FALSE(set.Parse({"--api", "http://x", "--bogus", "--api", "http://y"}).has_value());
  EXPECT_EQ("http://x", *api);
}

// `add` takes flags before and after its file argument: parse, take the
// non-flag as a file, resume with what follows.
TEST(FlagsTest, ResumeAfterFileArgument) {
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
      {{}, {}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    AddFlags f;
    Args files;
    Args rest = c.args;
    for (;;) {
      ASSERT_TRUE(f.set.Parse(rest).has_value());
      rest = f.set.Args();
      if (rest.empty()) break;
      files.push_back(rest.front());
      rest.erase(rest.begin());
    }
    EXPECT_EQ(c.files, files);
    EXPECT_EQ(c.create, *f.create);
    EXPECT_EQ(c.title, *f.title);
  }
}

}  // namespace
}  // namespace skrib
