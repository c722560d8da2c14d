// After `add`: a running background service reads its pair list only at
// start, so it is restarted to sync the new pair at once.
#pragma once

#include <iosfwd>

#include "platform/service.h"

namespace skrib::cli {

// Restarts the background service when it is running and prints
// "  ↻ restarted the sync service to pick up the new linkage." on standard
// output. False, silently, when it is not installed, not running, or the
// service system fails at any step.
bool restartIfRunning();

namespace detail {

// restartIfRunning on a given service manager, printing to `out`.
bool restartIfRunning(platform::ServiceManager& manager, std::ostream& out);

}  // namespace detail
}  // namespace skrib::cli
