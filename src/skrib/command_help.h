// What `skrib <command> --help` says: each command's usage line(s) and a
// paragraph on what it does, in the README's words. The flag list below
// them comes from the command's own flag set.
#pragma once

#include <string_view>

#include "base/flags.h"

namespace skrib::cli {

struct commandHelp {
  std::string_view word;
  std::string_view synopsis;
  std::string_view description;
};

// The help of command `word`, or nullptr for a word that is no command.
const commandHelp* findHelp(std::string_view word);

// Gives `flags` the help of the command it is named after.
void describe(FlagSet& flags);

}  // namespace skrib::cli
