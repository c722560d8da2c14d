// What the daemon says about a pair's reconcile, in words a user can act on:
// something done (a push, a pull, a merge, a return to sync) on standard
// output, a problem (a refusal, an error) on standard error with what to do
// about it, and nothing when a pass found both sides in step.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

struct pairNews {
  enum class Kind { kQuiet, kDone, kProblem };
  Kind kind = Kind::kQuiet;
  std::string text;  // after "• <file>: "
  std::string raw;   // a problem's detail as the engine gave it, for --verbose
};

// The news of an outcome. `cause` is the error the Docs client last gave for
// the pair's Doc, if any; `fileGone` says the linked file no longer exists;
// `wasProblem` says the pair's last news was a problem, so a quiet pass is
// its recovery.
pairNews tellOutcome(const syncengine::Outcome& outcome, const std::string& path, const std::optional<Error>& cause,
                     bool fileGone, bool wasProblem);

// The path as it can be pasted into a shell.
std::string shellWord(const std::string& path);

}  // namespace skrib::cli
