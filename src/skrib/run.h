// The sync daemon: `skrib run` and its loop. The loop lists the linked pairs
// once, watches their folders, polls Google at a fixed interval as a
// backstop, and reconciles one pair per trigger, one at a time.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "platform/watcher.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

// What the loop needs besides the backend; runDaemon uses the real ones,
// tests pass fakes.
struct DaemonParts {
  std::ostream* out = nullptr;  // progress lines
  std::ostream* err = nullptr;  // warnings and errors
  // The Docs client shared by every pair, for the backend and device token.
  std::function<std::unique_ptr<syncengine::DocClient>(const std::string& apiBase, const std::string& deviceToken)>
      newDocs;
  std::function<Result<std::unique_ptr<platform::Watcher>>()> newWatcher;
};

// Standard output and error, the Google Docs client, the platform's watcher.
DaemonParts realDaemonParts();

// "not logged in — run: skrib login"
extern const char kNotLoggedIn[];

// Runs the loop until `ctx` is cancelled (then reports every pair paused and
// the device offline), the device is revoked, or the watcher ends. `interval`
// must be positive. Errors are those that keep the loop from starting.
Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval);
Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval,
                       const DaemonParts& parts);

}  // namespace skrib::cli
