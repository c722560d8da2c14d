// How every command begins: its whole command line is checked before it
// does anything, so help, a typo or a bad value never signs in, links,
// syncs or touches the service.
#pragma once

#include <optional>
#include <string>

#include "base/duration.h"
#include "base/flags.h"
#include "skrib/commands.h"

namespace skrib::cli {

// Parses the flags of a command that takes no other arguments, with the
// command's help. nullopt: carry on. Otherwise the exit status to end with,
// everything already printed: kExitOK after --help, kExitUsage after a bad
// flag or value or an argument the command does not take.
std::optional<int> parseFlags(FlagSet& flags, const Args& args);

// The exit status after a failed parse: kExitOK for help, else kExitUsage.
int flagExit(const Error& parseError);

// An API base must be an http:// or https:// address with a host: anything
// else would only fail later, or send the browser somewhere unexpected. An
// empty value passes where it means "the stored one".
Result<void> checkAPIBase(const std::string& value, bool emptyAllowed);

// `--interval` and the like: below `minimum` is refused.
void requireAtLeast(FlagSet& flags, const std::string& name, const Duration* value, Duration minimum);
void requireAPIBase(FlagSet& flags, const std::string& name, const std::string* value, bool emptyAllowed);

}  // namespace skrib::cli
