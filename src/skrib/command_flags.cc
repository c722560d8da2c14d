/*
 * Gives commands a shared start: help text is attached, the line is parsed, and a failure becomes
 * an exit status. Checks registered through `Require` hold a pointer to the flag's value, so they
 * see the value as parsed and not the default.
 */
#include "skrib/command_flags.h"

#include <cctype>

#include "base/text.h"
#include "skrib/command_help.h"
#include "skrib/output.h"

namespace skrib::cli {

std::optional<int> parseFlags(FlagSet& flags, const Args& args) {
  describe(flags);
  auto parsed = flags.Parse(args);
  if (!parsed) return flagExit(parsed.error());
  if (!flags.Args().empty()) {
    (void)flags.Misuse("unexpected argument: " + flags.Args().front());
    return kExitUsage;
  }
  return std::nullopt;
}

int flagExit(const Error& parseError) { return parseError.Is(ErrHelp) ? kExitOK : kExitUsage; }

Result<void> checkAPIBase(const std::string& value, bool emptyAllowed) {
  if (value.empty() && emptyAllowed) return Ok();
  std::string lower = value.substr(0, 8);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t host = 0;
  if (StartsWith(lower, "http://")) host = 7;
  if (StartsWith(lower, "https://")) host = 8;
  if (host == 0 || host == value.size() || value.find_first_of("/?#", host) == host) {
    return Fail("not an http:// or https:// address");
  }
  return Ok();
}

void requireAtLeast(FlagSet& flags, const std::string& name, const Duration* value, Duration minimum) {
  flags.Require(name, [value, minimum]() -> Result<void> {
    if (*value < minimum) return Fail("must be at least " + FormatDuration(minimum));
    return Ok();
  });
}

void requireAPIBase(FlagSet& flags, const std::string& name, const std::string* value, bool emptyAllowed) {
  flags.Require(name, [value, emptyAllowed] { return checkAPIBase(*value, emptyAllowed); });
}

}  // namespace skrib::cli
