// Unlinking a pair on this computer, by `remove` or by `add --force` linking
// the file elsewhere: the file and the Doc stay as they are; this computer
// forgets the pair and the dashboard says why it no longer syncs.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "state/state.h"

namespace skrib::cli {

// The detail the dashboard shows for a pair unlinked here.
inline constexpr std::string_view kUnlinkedDetail = "unlinked on this computer";
// The status `list --all` shows for such a pair.
inline constexpr std::string_view kRemovedStatus = "removed";

// Remembers the pair as removed, then removes its link and its snapshot:
// without the link the daemon never touches the pair again (and, remembered,
// skips it without a warning), and without the snapshot a later link under
// the same ID starts afresh.
Result<void> forgetLocally(const state::Link& link);

// Reports the pair to the backend as paused with kUnlinkedDetail.
Result<void> reportUnlinked(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                            const std::string& syncID);

}  // namespace skrib::cli
