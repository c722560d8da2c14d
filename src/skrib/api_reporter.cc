#include "skrib/api_reporter.h"

#include <chrono>

namespace skrib::cli {

Result<void> apiReporter::UpdateSyncStatus(const Context& ctx, const std::string& syncID,
                                           const std::string& status, const std::string& detail,
                                           const std::string& lastSyncedAt) {
  auto r = api::UpdateSyncStatus(ctx, apiBase_, deviceToken_, syncID, status, detail, lastSyncedAt);
  if (!r && r.error().Is(api::ErrDeviceRevoked) && confirmedRevoked(ctx)) {
    std::call_once(once_, [this] { revoked_.Set(); });
  } else if (!r && notes_) {
    notes_->ReportFailed(syncID, r.error());
  }
  return r;
}

// One refused report may be a backend's passing fault (a proxy, a deploy):
// stopping the daemon for it would leave every later edit unsynced. Only
// another authenticated call refused the same way confirms the device is
// gone.
bool apiReporter::confirmedRevoked(const Context& ctx) const {
  auto list = api::ListSyncs(ctx, apiBase_, deviceToken_);
  return !list && list.error().Is(api::ErrDeviceRevoked);
}

void reportGoingDown(const std::string& apiBase, const std::string& deviceToken,
                     const std::vector<api::Sync>& pairs) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(10));
  for (const api::Sync& pair : pairs) {
    (void)api::UpdateSyncStatus(ctx, apiBase, deviceToken, pair.ID, std::string(syncengine::kStatusPaused),
                                "daemon stopped", "");
  }
  (void)api::ReportOffline(ctx, apiBase, deviceToken);
  cancel();
}

}  // namespace skrib::cli
