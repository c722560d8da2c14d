// The background service's control commands: install, uninstall, start,
// stop, restart and status.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/service.h"

namespace skrib::cli {

// "running", "stopped", or "not installed" for any other status.
std::string statusString(platform::ServiceStatus status);

inline constexpr std::string_view kNotInstalled = "the service is not installed — run: skrib install";
inline constexpr std::string_view kAlreadyInstalled =
    "the service is already installed; skrib restart applies a new binary, skrib uninstall removes it";
inline constexpr std::string_view kNothingRunning =
    "nothing is running: neither the skrib service nor a skrib run is syncing this computer";

namespace detail {

// The control command `word` on a given service manager, printing to `out`
// and `err`; returns the exit status.
int serviceControl(platform::ServiceManager& manager, std::string_view word, std::ostream& out,
                   std::ostream& err);

}  // namespace detail
}  // namespace skrib::cli
