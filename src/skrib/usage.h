#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

namespace skrib::cli {

// Prints the usage text: on standard error after a misuse, on standard
// output when asked for with `skrib help`.
void usage(std::ostream& to);
void usage();  // on standard error

// The line after a misuse that points to the commands.
inline constexpr std::string_view kSeeHelp = "see: skrib help";

// What `skrib help <topic>` prints for a topic that is no command
// ("dialect": what Markdown syncs); nothing for any other word.
std::optional<std::string_view> helpTopic(std::string_view word);

}  // namespace skrib::cli
