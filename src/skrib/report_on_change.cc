#include "skrib/report_on_change.h"

#include <algorithm>

namespace skrib::cli {

changeReports::Clock::duration changeReports::HeartbeatFor(Clock::duration interval) {
  return std::max<Clock::duration>(interval, std::chrono::hours(1));
}

bool changeReports::Due(const std::string& syncID, const syncengine::Outcome& outcome, Clock::time_point now) const {
  if (outcome.change != syncengine::Change::kNone) return true;
  std::lock_guard lock(mu_);
  auto it = told_.find(syncID);
  if (it == told_.end()) return true;
  const told& last = it->second;
  return last.status != outcome.status || last.detail != outcome.detail || now - last.at >= heartbeat_;
}

void changeReports::Reported(const std::string& syncID, const syncengine::Outcome& outcome, Clock::time_point now) {
  std::lock_guard lock(mu_);
  told_[syncID] = {outcome.status, outcome.detail, now};
}

syncengine::Outcome reconcileAndReport(const Context& ctx, const syncengine::Engine& engine, changeReports& reports,
                                       const api::Sync& pair) {
  syncengine::Outcome outcome = engine.reconcile(ctx, pair);
  if (!reports.Due(pair.ID, outcome, changeReports::Clock::now())) return outcome;
  if (engine.Report(ctx, pair, outcome)) reports.Reported(pair.ID, outcome, changeReports::Clock::now());
  return outcome;
}

}  // namespace skrib::cli
