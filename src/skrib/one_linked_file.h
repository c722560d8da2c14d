// The start of a command that acts on one linked file (`remove`, `diff`):
// its command line checked, the file made absolute, and its link on this
// computer found.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/flags.h"
#include "skrib/commands.h"
#include "state/state.h"

namespace skrib::cli {

struct namedLink {
  std::string fileArg;  // as the user named it
  state::Link link;
};

// Parses `args` with `flags` (described already) and finds the link of the
// one file they name. Otherwise the exit status to end with, everything
// printed: help, misuse ("which file? usage: skrib <name> <file.md>"), or a
// file not linked here. `failPrefix` heads a failure to read the links.
std::expected<namedLink, int> oneLinkedFile(FlagSet& flags, const Args& args, std::string_view failPrefix);

}  // namespace skrib::cli
