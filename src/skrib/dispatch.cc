#include "skrib/dispatch.h"

#include <iostream>
#include <string_view>

#include "base/text.h"
#include "skrib/command_help.h"
#include "skrib/commands.h"
#include "skrib/output.h"
#include "skrib/usage.h"

namespace skrib::cli {

namespace {

struct Command {
  std::string_view word;
  int (*handler)(const Args& args);
  // The service commands share one handler, which needs to know which of
  // them it is: it gets the word in front of the other arguments.
  bool withWord;
};

// Compared exactly and case-sensitively, first match wins.
constexpr Command kCommands[] = {
    {"login", cmdLogin, false},
    {"add", cmdAdd, false},
    {"run", cmdRun, false},
    {"sync", cmdSync, false},
    {"diff", cmdDiff, false},
    {"mv", cmdMv, false},
    {"token", cmdToken, false},
    {"install", cmdServiceControl, true},
    {"uninstall", cmdServiceControl, true},
    {"start", cmdServiceControl, true},
    {"stop", cmdServiceControl, true},
    {"restart", cmdServiceControl, true},
    {"status", cmdServiceControl, true},
    {"list", cmdList, false},
    {"remove", cmdRemove, false},
    {"unlink", cmdRemove, false},
    {"logout", cmdLogout, false},
    {"version", cmdVersion, false},
    {"--version", cmdVersion, false},
    {"-v", cmdVersion, false},
};

bool isHelpWord(std::string_view word) { return word == "help" || word == "-h" || word == "--help" || word == "-help"; }

// A word that names no command: said in one line with where the commands
// are listed, not with the whole usage, which would bury it.
int unknownCommand(const std::string& word) {
  std::cerr << "unknown command " << Quote(word) << "\n" << kSeeHelp << std::endl;
  return kExitUsage;
}

}  // namespace

int dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    usage(std::cerr);
    return kExitUsage;
  }
  if (isHelpWord(args[0])) {
    if (args.size() > 2) {
      std::cerr << "unexpected argument: " << Quote(args[2]) << "\n" << kSeeHelp << std::endl;
      return kExitUsage;
    }
    if (args.size() == 1 || isHelpWord(args[1])) {
      usage(std::cout);
      return kExitOK;
    }
    if (auto topic = helpTopic(args[1])) {
      std::cout << *topic << std::flush;
      return kExitOK;
    }
    // "skrib help add" is "skrib add --help".
    if (findHelp(args[1])) return dispatch({args[1], "--help"});
    return unknownCommand(args[1]);
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.word) continue;
    return c.handler(Args(args.begin() + (c.withWord ? 0 : 1), args.end()));
  }
  return unknownCommand(args[0]);
}

}  // namespace skrib::cli
