// Carrying a pair over to its file's new path, for `skrib mv` and for the
// daemon that sees a linked file renamed. The backend cannot change a pair's
// path, so the new path is registered as a new pair with the same Doc that
// takes over the old pair's snapshot (its agreed text); the old pair is
// forgotten here and shown paused, "moved to …". Nothing is written to the
// Doc and no backup is made: the next pass finds both sides in step as
// before, which a first link would not.
#pragma once

#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "state/state.h"

namespace skrib::cli {

// Registers `to` with the backend as a pair of from's Doc and hands it
// `agreed` (from's snapshot, if any). Gives the new pair's link, not saved
// yet: until commitMove, only this computer's links say which pair syncs.
Result<state::Link> registerMove(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                                 const state::Link& from, const std::optional<state::Snapshot>& agreed,
                                 const std::string& to);

// Drops a registered move that cannot go on: the new pair's snapshot goes,
// and the pair is remembered as removed so the daemon skips it quietly.
void abandonMove(const state::Link& to);

// Saves the new link and forgets the old pair here. From then on the daemon
// syncs `to` and leaves `from` be. A link that cannot be saved abandons the
// move.
Result<void> commitMove(const state::Link& from, const state::Link& to);

// Tells the dashboard the old pair is paused, "moved to <to's path>".
Result<void> reportMoved(const Context& ctx, const std::string& apiBase, const std::string& deviceToken,
                         const state::Link& from, const state::Link& to);

}  // namespace skrib::cli
