#include "skrib/dispatch.h"

#include <iostream>
#include <string_view>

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

}  // namespace

int dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    usage(std::cerr);
    return kExitUsage;
  }
  if (isHelpWord(args[0])) {
    // "skrib help add" is "skrib add --help".
    if (args.size() == 2 && !isHelpWord(args[1]) && findHelp(args[1])) return dispatch({args[1], "--help"});
    if (args.size() == 1 || (args.size() == 2 && isHelpWord(args[1]))) {
      usage(std::cout);
      return kExitOK;
    }
  } else {
    for (const Command& c : kCommands) {
      if (args[0] != c.word) continue;
      return c.handler(Args(args.begin() + (c.withWord ? 0 : 1), args.end()));
    }
  }
  usage(std::cerr);
  return kExitUsage;
}

}  // namespace skrib::cli
