// Which reconcile outcomes the daemon tells the backend. A backend serving
// many users carries every report, and an idle pair's passes all end the
// same way: a pair is reported when its status or detail changes, when a
// pass wrote to the file or the Doc (so the dashboard's last sync moves),
// and otherwise once per heartbeat, so the dashboard can tell a live daemon
// from one that died without its going-down reports.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "api/api.h"
#include "base/context.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

class changeReports {
 public:
  using Clock = std::chrono::steady_clock;

  explicit changeReports(Clock::duration heartbeat) : heartbeat_(heartbeat) {}

  // The heartbeat for a poll interval: never more often than the polls,
  // and at most hourly otherwise.
  static Clock::duration HeartbeatFor(Clock::duration interval);

  // Whether `outcome` of the pair is news for the backend at `now`.
  bool Due(const std::string& syncID, const syncengine::Outcome& outcome, Clock::time_point now) const;
  // The backend has taken `outcome` of the pair at `now`.
  void Reported(const std::string& syncID, const syncengine::Outcome& outcome, Clock::time_point now);

 private:
  struct told {
    std::string status, detail;
    Clock::time_point at;
  };
  const Clock::duration heartbeat_;
  mutable std::mutex mu_;  // reconciles of different pairs end on different threads
  std::map<std::string, told> told_;
};

// Reconciles the pair with `engine` and reports the outcome through the
// engine's reporter when `reports` says it is news; a report the backend
// refused is tried again after the next pass.
syncengine::Outcome reconcileAndReport(const Context& ctx, const syncengine::Engine& engine,
                                       changeReports& reports, const api::Sync& pair);

}  // namespace skrib::cli
