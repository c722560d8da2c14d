// The sync daemon: `skrib run` and its loop. The loop lists the linked pairs,
// watches their folders and the links folder, asks Google which Docs changed
// at a pace that quickens while pairs are active, and reconciles one pair
// per trigger. It tells what
// happens (a push, a pull, a merge, a problem, a recovery), not the passes
// that found nothing to do.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "platform/watcher.h"
#include "skrib/doc_check.h"
#include "skrib/pair_schedule.h"
#include "skrib/poll_pace.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

// What the loop needs besides the backend; runDaemon uses the real ones,
// tests pass fakes.
struct DaemonParts {
  std::ostream* out = nullptr;  // progress lines
  std::ostream* err = nullptr;  // warnings and errors
  bool verbose = false;          // each error also with the detail it came with
  bool outAtTerminal = false;    // `out` is a terminal, where a ^C may be echoed
  // The Docs client shared by every pair, for the backend and device token.
  std::function<std::unique_ptr<syncengine::DocClient>(const std::string& apiBase, const std::string& deviceToken)>
      newDocs;
  std::function<Result<std::unique_ptr<platform::Watcher>>()> newWatcher;
  // What the loop asks Google about Doc edits, made after newDocs for the
  // same backend and token (the real one shares its access tokens). Absent:
  // Docs are looked at only on the `interval` tick, every pair each time.
  std::function<std::unique_ptr<docFeed>(const std::string& apiBase, const std::string& deviceToken)> newFeed;
  // How fast Docs are looked at; `interval` replaces `slowest`.
  pollPace::Timing pace;
  // Reconciles of different pairs run side by side on this many workers, so
  // one slow pair never holds the others back.
  size_t workers = 4;
  pairSchedule::Timing timing;
  // Listing the pairs at start is tried again after a wait that doubles from
  // the first to the second bound while the backend cannot be reached.
  std::chrono::milliseconds listRetryBase{1000};
  std::chrono::milliseconds listRetryCap{60000};
  // How long a pair's unchanged status goes untold to the backend; unset:
  // changeReports::HeartbeatFor the interval.
  std::optional<std::chrono::steady_clock::duration> heartbeat;
};

// Standard output and error, the Google Docs client, the platform's watcher.
DaemonParts realDaemonParts();

// "not logged in — run: skrib login"
extern const char kNotLoggedIn[];

// The loop ended on its own and has printed why (the device was revoked):
// whoever runs it ends the process with status 1 without a further line.
extern const Error ErrLoopEndedShown;

// Runs the loop until `ctx` is cancelled (then reports every pair paused and
// the device offline), the device is revoked (ErrDeviceRevoked, or after the
// loop has started ErrLoopEndedShown), or the watcher ends. While the backend
// cannot be reached at start, listing the pairs is tried again with backoff
// and each failure is printed. `interval` must be positive. Any error ends
// the daemon.
Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval);
Result<void> runDaemon(const Context& ctx, const std::string& apiOverride, Duration interval,
                       const DaemonParts& parts);

}  // namespace skrib::cli
