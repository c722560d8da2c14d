// The daemon's reports to the backend: every reconcile outcome, and the
// paused and offline reports when it stops.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "api/api.h"
#include "platform/wakeup.h"
#include "skrib/failure_notes.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

// Reports outcomes to the backend, and raises `revoked` the first time the
// backend refuses the device (ErrDeviceRevoked) and a further call confirms
// it, so the loop can stop; an unconfirmed refusal is a failed report.
class apiReporter : public syncengine::StatusReporter {
 public:
  // `notes`, when given, learns of every other failed report, under the
  // sync ID.
  apiReporter(std::string apiBase, std::string deviceToken, const platform::Wakeup& revoked,
              failureNotes* notes = nullptr)
      : apiBase_(std::move(apiBase)), deviceToken_(std::move(deviceToken)), revoked_(revoked), notes_(notes) {}

  // The backend's answer, unchanged.
  Result<void> UpdateSyncStatus(const Context& ctx, const std::string& syncID, const std::string& status,
                                const std::string& detail, const std::string& lastSyncedAt) override;

 private:
  bool confirmedRevoked(const Context& ctx) const;

  std::string apiBase_;
  std::string deviceToken_;
  const platform::Wakeup& revoked_;
  failureNotes* notes_;
  std::once_flag once_;
};

// Marks every pair "paused" ("daemon stopped"), in list order, then the
// device offline. Runs on a context of its own with a 10-second deadline, so
// it works after the daemon's context has ended; errors are ignored.
void reportGoingDown(const std::string& apiBase, const std::string& deviceToken,
                     const std::vector<api::Sync>& pairs);

}  // namespace skrib::cli
