// A pass of one pair as the daemon runs it: under the pair's lock, so that
// `skrib remove` waits for it, and only while the pair is still linked
// here, so that a pass that starts after a remove leaves the pair be.
#pragma once

#include <functional>

#include "api/api.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

// Runs `pass`, a pass of `pair`, under the pair's lock; a pair no longer
// linked on this computer is neither read, written nor reported, and comes
// back "paused" with kUnlinkedDetail.
syncengine::Outcome reconcileLinked(const api::Sync& pair, const std::function<syncengine::Outcome()>& pass);

}  // namespace skrib::cli
