#include "skrib/dispatch.h"

#include <string_view>

#include "skrib/commands.h"
#include "skrib/output.h"
#include "skrib/usage.h"

namespace skrib::cli {

namespace {

// What a command function is handed.
enum class Receives {
  kRest,     // every argument after the command word
  kWord,     // the command word alone; further arguments are ignored
  kNothing,  // nothing; further arguments are ignored
};

struct Command {
  std::string_view word;
  int (*handler)(const Args& args);
  Receives receives;
};

// Compared exactly and case-sensitively, first match wins. Anything else,
// "help" and "-h" included, is misuse.
constexpr Command kCommands[] = {
    {"login", cmdLogin, Receives::kRest},
    {"add", cmdAdd, Receives::kRest},
    {"run", cmdRun, Receives::kRest},
    {"token", cmdToken, Receives::kRest},
    {"install", cmdServiceControl, Receives::kWord},
    {"uninstall", cmdServiceControl, Receives::kWord},
    {"start", cmdServiceControl, Receives::kWord},
    {"stop", cmdServiceControl, Receives::kWord},
    {"restart", cmdServiceControl, Receives::kWord},
    {"status", cmdServiceControl, Receives::kWord},
    {"version", cmdVersion, Receives::kNothing},
    {"--version", cmdVersion, Receives::kNothing},
    {"-v", cmdVersion, Receives::kNothing},
};

}  // namespace

int dispatch(const std::vector<std::string>& args) {
  if (!args.empty()) {
    for (const Command& c : kCommands) {
      if (args[0] != c.word) continue;
      switch (c.receives) {
        case Receives::kRest: return c.handler(Args(args.begin() + 1, args.end()));
        case Receives::kWord: return c.handler(Args{args[0]});
        case Receives::kNothing: return c.handler(Args{});
      }
    }
  }
  usage();
  return kExitUsage;
}

}  // namespace skrib::cli
