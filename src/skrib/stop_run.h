// Stopping the `skrib run` in a terminal from another shell: the run lock
// names the process that holds it, and a stop request (SIGTERM) ends it
// the way Ctrl-C does, with the paused and offline reports.
#pragma once

#include <chrono>
#include <optional>

#include "base/error.h"

namespace skrib::cli {

// Stops the run that holds this computer's run lock and waits until the
// lock is free, at most `wait`. The process ID it stopped; nothing when no
// run holds the lock. Fails when the process cannot be told or does not
// end in time.
Result<std::optional<long>> stopLockHolder(std::chrono::milliseconds wait = std::chrono::seconds(30));

// Whether a `skrib run` holds this computer's run lock now.
bool runIsActive();

}  // namespace skrib::cli
