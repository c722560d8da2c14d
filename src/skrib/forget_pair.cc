#include "skrib/forget_pair.h"

#include "api/api.h"

namespace skrib::cli {

Result<void> forgetLocally(const state::Link& link) {
  if (auto r = state::RememberRemoved(link); !r) return Fail(r.error());
  if (auto r = state::RemoveLink(link.SyncID); !r) return Fail(r.error());
  if (auto r = state::RemoveSnapshot(link.SyncID); !r) return Fail(r.error());
  return Ok();
}

Result<void> reportUnlinked(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                            const std::string& syncID) {
  return api::UpdateSyncStatus(ctx, apiBase, deviceToken, syncID, "paused", kUnlinkedDetail, "");
}

}  // namespace skrib::cli
