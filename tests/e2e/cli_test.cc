// The executable's entry as a user meets it: usage, help, version, and a
// command line that is wrong in any way doing nothing at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/computer.h"
#include "e2e/daemon_harness.h"

namespace skrib::e2e {
namespace {

constexpr char kUsage[] =
    "usage: skrib <login|add|list|remove|mv|diff|sync|run|stop|install|uninstall|start|restart|status|token|logout|"
    "version|help> [flags]\n"
    "  add <file.md> --doc <docId|url>    link an existing Google Doc\n"
    "  add <file.md> --create [--title T] create a new Doc to sync with\n"
    "  add <file.md> --pick               choose an existing Doc in the browser\n"
    "  install                            run as a background service (auto-starts on login)\n"
    "  uninstall | start | restart | status\n"
    "  mv <old.md> <new.md>               move a linked file; it keeps its Doc and sync\n"
    "  diff <file.md>                     what differs between the file and its Doc\n"
    "  sync [file.md…] [--dry-run]        one pass over the pairs, then exit; --dry-run writes nothing\n"
    "  run [--interval 1m]                watch + sync in the foreground (Ctrl-C to stop)\n"
    "  stop                               stop the service, or a run in a terminal\n"
    "  login [--api URL] [--no-browser]   sign this computer in through the browser\n"
    "  token                              check the saved sign-in\n"
    "  list [--json]                      what is linked on this computer, and its status\n"
    "  remove <file.md>                   stop syncing a file (also: unlink); file and Doc stay\n"
    "  logout                             sign this computer out\n"
    "  version                            print the version\n"
    "  help dialect                       the Markdown that skrib syncs\n"
    "  <command> --help                   what a command does, and all its flags\n";

const std::vector<std::string> kCommands = {"login",   "token",   "add",  "run",    "install", "uninstall",
                                            "start",   "stop",    "status", "restart", "version", "list",
                                            "remove",  "unlink",  "logout", "sync",    "diff",    "mv"};

// The name a command's help and flag list go by: `unlink` is `remove`.
std::string HelpName(const std::string& word) { return word == "unlink" ? "remove" : word; }

// The commands whose arguments are files: a stray word is one more file.
bool TakesFiles(const std::string& word) {
  return word == "add" || word == "remove" || word == "unlink" || word == "sync" || word == "diff" || word == "mv";
}

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out.empty() ? "(no arguments)" : out;
}

TEST(CliTest, MisuseIsNamedOnTheErrorStreamAndExitsTwo) {
  Computer pc;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kUsage},
      {{"VERSION"}, "unknown command \"VERSION\"\nsee: skrib help\n"},
      {{"Version"}, "unknown command \"Version\"\nsee: skrib help\n"},
      {{""}, "unknown command \"\"\nsee: skrib help\n"},
      {{"frobnicate"}, "unknown command \"frobnicate\"\nsee: skrib help\n"},
      {{"nosuchcommand", "version"}, "unknown command \"nosuchcommand\"\nsee: skrib help\n"},
      {{"help", "nosuchcommand"}, "unknown command \"nosuchcommand\"\nsee: skrib help\n"},
      {{"help", "add", "x"}, "unexpected argument: \"x\"\nsee: skrib help\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    auto r = pc.Skrib(c.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(2, r.exit_status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
}

TEST(CliTest, HelpDialectListsWhatSyncs) {
  Computer pc;
  auto r = pc.Skrib({"help", "dialect"});
  EXPECT_EQ(0, r.exit_status);
  EXPECT_TRUE(r.out.starts_with("The Markdown that skrib syncs:\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("goes to the Doc as its own Markdown text")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("⟦page break⟧")) << r.out;
  EXPECT_EQ("", r.err);
}

TEST(CliTest, HelpPrintsUsageOnStandardOutput) {
  Computer pc;
  for (const auto& args : std::vector<std::vector<std::string>>{{"help"}, {"-h"}, {"--help"}, {"help", "--help"}}) {
    SCOPED_TRACE(Joined(args));
    auto r = pc.Skrib(args);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_EQ(kUsage, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST(CliTest, VersionWordsPrintTheVersionLine) {
  Computer pc;
  for (const auto& args : std::vector<std::vector<std::string>>{{"version"}, {"-v"}, {"--version"}}) {
    SCOPED_TRACE(Joined(args));
    auto r = pc.Skrib(args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_EQ("skrib 0.1.0\n", r.out);
    EXPECT_EQ("", r.err);
  }
}

// A signed-in computer whose service is running, with a browser that
// approves any sign-in and a file ready to link: every command would leave
// a trace if it ran.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    mkdir((pc_.config() + "/skrib").c_str(), 0700);
    credentials_ = json{{"api_base", emu_.base()}, {"device_token", emu_.SignIn("cli-device")},
                        {"device_id", "cli-device"}}
                       .dump();
    WriteInPlace(pc_.credentials(), credentials_);
    WriteInPlace(pc_.path("notes.md"), "# Notes\n");
    pc_.FollowingBrowser();
    pc_.ServiceRunning(true);
    emu_.ClearCalls();
  }

  testutil::RunResult Skrib(const std::vector<std::string>& args) {
    return pc_.Skrib(args, {{"SKRIB_API_BASE", emu_.base()}, {"SKRIB_DOCS_BASE", emu_.base()}}, pc_.files());
  }

  // Nothing was signed in, linked, created, synced or asked of the service.
  void ExpectNothingDone() {
    EXPECT_EQ(credentials_, ReadAll(pc_.credentials()));
    EXPECT_EQ(json::array(), emu_.Calls());
    EXPECT_EQ(1u, emu_.Call("GET", "/emulator/devices")["devices"].size());
    EXPECT_EQ(json::array(), emu_.Call("GET", "/emulator/syncs")["syncs"]);
    EXPECT_EQ(json::array(), emu_.Call("GET", "/emulator/documents")["documents"]);
    EXPECT_EQ("", pc_.ToolCalls());
    EXPECT_FALSE(Exists(pc_.unit()));
    EXPECT_EQ("# Notes\n", ReadAll(pc_.path("notes.md")));
  }

  Emulator emu_{{"--auto-approve"}};
  Computer pc_;
  std::string credentials_;
};

TEST_F(CommandLineTest, HelpDescribesTheCommandAndDoesNothingElse) {
  std::vector<std::vector<std::string>> cases;
  for (const std::string& word : kCommands) {
    for (const char* help : {"--help", "-h", "-help"}) cases.push_back({word, help});
    cases.push_back({"help", word});
  }
  // Valid flags before it do not make it act.
  cases.push_back({"add", "notes.md", "--create", "--help"});
  cases.push_back({"run", "--interval", "2s", "--help"});
  cases.push_back({"login", "--no-browser", "-h"});
  for (const auto& args : cases) {
    SCOPED_TRACE(Joined(args));
    const std::string word = HelpName(args[0] == "help" ? args[1] : args[0]);
    auto r = Skrib(args);
    EXPECT_EQ(0, r.exit_status);
    EXPECT_TRUE(r.out.starts_with("usage: skrib " + word)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nUsage of " + word + ":\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("  -h, --help\n    \tshow this help\n")) << r.out;
    EXPECT_EQ("", r.err);
    ExpectNothingDone();
  }
}

TEST_F(CommandLineTest, EveryFlagIsListedAsTheReadmeWritesIt) {
  const std::pair<std::string, std::vector<std::string>> flags[] = {
      {"login", {"  --api URL\n", "  --no-browser\n"}},
      {"add",
       {"  --doc <docId|url>\n", "  --create\n", "  --title T\n", "  --pick\n", "  --api URL\n", "  --force\n",
        "  --verbose\n"}},
      {"list", {"  --json\n", "  --verbose\n", "  --all\n"}},
      {"sync", {"  --dry-run\n", "  --verbose\n"}},
      {"remove", {"  --verbose\n"}},
      {"logout", {"  --verbose\n"}},
      {"run", {"  --interval DURATION\n", "  --api URL\n", "(default 1m0s)"}},
  };
  for (const auto& [word, listed] : flags) {
    SCOPED_TRACE(word);
    auto r = Skrib({word, "--help"});
    for (const std::string& l : listed) EXPECT_NE(std::string::npos, r.out.find(l)) << l << "\n" << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("  -api")) << r.out;
  }
}

TEST_F(CommandLineTest, AnyMistakeIsMisuseOnTheErrorStreamAndDoesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // how the error stream begins
  };
  std::vector<Case> cases;
  for (const std::string& word : kCommands) {
    const std::string usageOf = "see: skrib " + HelpName(word) + " --help\n";
    cases.push_back({{word, "--bogus"}, "flag provided but not defined: --bogus\n" + usageOf});
    cases.push_back({{word, "-x=1"}, "flag provided but not defined: -x\n" + usageOf});
    if (!TakesFiles(word)) cases.push_back({{word, "extra"}, "unexpected argument: extra\n" + usageOf});
  }
  const std::string badAPI = "invalid value \"example.com\" for flag --api: not an http:// or https:// address\n";
  const std::vector<Case> more = {
      // The flag parsed before a bad one does not make the command go on.
      {{"login", "--api", emu_.base(), "--bogus"}, "flag provided but not defined: --bogus\n"},
      {{"login", "--api", "example.com"}, badAPI},
      {{"login", "--api=ftp://example.com"}, "invalid value \"ftp://example.com\" for flag --api: not an http"},
      {{"login", "--api", "http://"}, "invalid value \"http://\" for flag --api: not an http"},
      {{"login", "--api"}, "flag needs an argument: --api\n"},
      {{"login", "--no-browser=maybe"}, "invalid boolean value \"maybe\" for --no-browser: not true or false\n"},
      {{"run", "--interval", "abc"}, "invalid value \"abc\" for flag --interval: not a duration such as 20s, 5m or 1h\n"},
      {{"run", "--interval", "1ms"}, "invalid value \"1ms\" for flag --interval: must be at least 1s\n"},
      {{"run", "--interval=0.5s"}, "invalid value \"0.5s\" for flag --interval: must be at least 1s\n"},
      {{"run", "--api", "example.com"}, badAPI},
      {{"run", "--interval", "2s", "extra"}, "unexpected argument: extra\n"},
      {{"add", "notes.md", "--create", "--api", "example.com"}, badAPI},
      {{"add", "notes.md", "--create=maybe"}, "invalid boolean value \"maybe\" for --create: not true or false\n"},
      {{"add", "notes.md", "other.md", "--create"},
       "usage: skrib add <file.md> (--doc <docId|url> | --create [--title T] | --pick)\n"},
      {{"add", "notes.md", "--create", "--pick"}, "provide exactly one of --doc <docId|url>, --create, or --pick\n"},
      {{"stop", "now"}, "unexpected argument: now\n"},
      {{"add", "notes.md", "--doc", "https://example.com/foo"},
       "invalid value \"https://example.com/foo\" for flag --doc: example.com is not Google Docs"},
      {{"add", "notes.md", "--doc=https://docs.google.com/presentation/d/1AbC/edit"},
       "invalid value \"https://docs.google.com/presentation/d/1AbC/edit\" for flag --doc: that is a Google Slides "
       "presentation, not a Google Docs document\n"},
      {{"add", "notes.md", "--create", "--force=maybe"}, "invalid boolean value \"maybe\" for --force"},
      {{"list", "--json=maybe"}, "invalid boolean value \"maybe\" for --json: not true or false\n"},
      {{"remove"}, "which file? usage: skrib remove <file.md>\nsee: skrib remove --help\n"},
      {{"unlink", "notes.md", "other.md"}, "one file at a time: skrib remove <file.md>\nsee: skrib remove --help\n"},
      {{"diff"}, "which file? usage: skrib diff <file.md>\nsee: skrib diff --help\n"},
      {{"mv", "notes.md"}, "usage: skrib mv <old.md> <new.md>\nsee: skrib mv --help\n"},
      // A flag that would be ignored.
      {{"add", "notes.md", "--doc", "1AbC", "--title", "T"}, "--title applies only with --create\nsee: skrib add --help\n"},
      {{"add", "notes.md", "--create", "--no-browser"}, "--no-browser applies only with --pick\nsee: skrib add --help\n"},
      {{"remove", "notes.md", "--verbose=maybe"}, "invalid boolean value \"maybe\" for --verbose"},
      {{"logout", "--verbose", "now"}, "unexpected argument: now\n"},
      {{"--version", "--bogus"}, "flag provided but not defined: --bogus\nsee: skrib version --help\n"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    auto r = Skrib(c.args);
    EXPECT_EQ(2, r.exit_status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    ExpectNothingDone();
  }
}

TEST_F(CommandLineTest, AMistypedBackendInTheEnvironmentIsMisuseForLogin) {
  auto r = pc_.Skrib({"login"}, {{"SKRIB_API_BASE", "localhost:8080"}});
  EXPECT_EQ(2, r.exit_status);
  EXPECT_EQ("invalid SKRIB_API_BASE \"localhost:8080\": not an http:// or https:// address\n", r.err);
  EXPECT_EQ("", r.out);
  ExpectNothingDone();
}

}  // namespace
}  // namespace skrib::e2e
