#include "skrib/move_pair.h"

#include "api/api.h"
#include "google/client.h"
#include "skrib/forget_pair.h"

namespace skrib::cli {

Result<state::Link> registerMove(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                                 const state::Link& from, const std::optional<state::Snapshot>& agreed,
                                 const std::string& to) {
  auto pair = api::CreateSync(ctx, apiBase, deviceToken, to, from.DocID, google::DocEditURL(from.DocID));
  if (!pair) return Fail(pair.error());
  state::Link link{pair->ID, to, from.DocID, from.DocTitle};
  // The new pair takes the agreed text over before its link exists, so no
  // pass ever sees the new path without it.
  if (agreed) {
    state::Snapshot moved = *agreed;
    moved.SyncID = link.SyncID;
    moved.LocalPath = to;
    if (auto saved = state::Save(moved); !saved) {
      abandonMove(link);
      return Fail(saved.error());
    }
  }
  return link;
}

void abandonMove(const state::Link& to) {
  (void)state::RemoveSnapshot(to.SyncID);
  (void)state::RememberRemoved(to);
}

Result<void> commitMove(const state::Link& from, const state::Link& to) {
  if (auto saved = state::SaveLink(to); !saved) {
    // Unlinked here, the new pair would be warned about on every run.
    abandonMove(to);
    return FailWrap("the file moved, but its link could not be recorded: %w", saved.error());
  }
  return forgetLocally(from);
}

Result<void> reportMoved(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                         const state::Link& from, const state::Link& to) {
  return api::UpdateSyncStatus(ctx, apiBase, deviceToken, from.SyncID, "paused", "moved to " + to.LocalPath, "");
}

}  // namespace skrib::cli
