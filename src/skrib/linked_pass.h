// A pass of one pair as the daemon runs it: under the pair's lock, so that
// `skrib remove` waits for it, and only while the pair is still linked
// here, so that a pass that starts after a remove leaves the pair be.
#pragma once

#include "api/api.h"
#include "base/context.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

// The engine's Reconcile of `pair`; a pair no longer linked on this
// computer is neither read, written nor reported, and comes back "paused"
// with kUnlinkedDetail.
syncengine::Outcome reconcileLinked(const syncengine::Engine& engine, const Context& ctx, const api::Sync& pair);

}  // namespace skrib::cli
