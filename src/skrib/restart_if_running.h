// After `add` and `remove`: a running background service reads its pair
// list only at start, so it is restarted to follow the change at once. And
// for `logout`: a service left running would go on syncing with the
// sign-in the user just removed.
#pragma once

#include <iosfwd>
#include <string_view>

#include "platform/service.h"

namespace skrib::cli {

// Restarts the background service when it is running and prints
// "  ↻ restarted the sync service <why>" on standard output, `why` being
// "to pick up the new linkage." unless given. False, silently, when it is
// not installed, not running, or the service system fails at any step.
inline constexpr std::string_view kNewLinkage = "to pick up the new linkage.";
bool restartIfRunning(std::string_view why = kNewLinkage);

// Stops the background service when it is running. False when it is not
// installed or not running; an error when stopping it failed.
Result<bool> stopIfRunning();

namespace detail {

// restartIfRunning on a given service manager, printing to `out`.
bool restartIfRunning(platform::ServiceManager& manager, std::ostream& out, std::string_view why = kNewLinkage);

}  // namespace detail
}  // namespace skrib::cli
