// Two texts compared line by line and shown as a unified diff, the form
// git and diff -u print, so a person reads it the way they read any other.
#pragma once

#include <string>
#include <string_view>

namespace skrib::cli {

// The unified diff that turns `a` into `b`, with three lines of context
// and the headers "--- <aName>" and "+++ <bName>"; empty when the texts are
// the same. With `colour`, removed lines are red, added ones green and hunk
// headers cyan, as terminals show them.
std::string unifiedDiff(std::string_view a, std::string_view b, std::string_view aName, std::string_view bName,
                        bool colour);

}  // namespace skrib::cli
