// The output conventions every command follows: results and progress on
// standard output, a completed action as a "✓" line, a failure as one line
// "prefix: error" on standard error followed by exit status 1, misuse as
// status 2.
#pragma once

#include <string_view>

#include "base/error.h"

namespace skrib::cli {

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Prints "<prefix>: <error>" on standard error and returns kExitFailure, so a
// command can end with `return fail("login failed", err);`. The prefix is
// given without its colon.
int fail(std::string_view prefix, const Error& error);

// Prints "✓ <what>" on standard output.
void done(std::string_view what);

// Prints an indented follow-up hint ("  <text>") on standard output.
void hint(std::string_view text);

}  // namespace skrib::cli
