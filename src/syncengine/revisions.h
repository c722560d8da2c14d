// Which copy of a Doc a read gave. A revision ID is opaque (not ordered, and
// the service may issue a new one for reasons of its own), so "older" cannot
// be computed from it; but an ID seen before the last one recorded can only
// come from a copy that lags behind, and acting on it would take back what
// the Doc has since gained.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"

namespace skrib::syncengine {

// The detail of a reconcile that found such a copy and did nothing.
inline constexpr std::string_view kStaleReadDetail =
    "Google answered with an older copy of the Doc than the last one synced; nothing was done, it is read again "
    "shortly";

// True when `read` (the revision a read named) is one of the revisions seen
// before the last one the snapshot recorded.
bool isStaleRead(const state::Snapshot& prior, std::string_view read);

// The earlier revisions to record once the Doc is at `now`: the read one
// and the last recorded one (unless they are `now`) put before the prior
// list, without repeats, at most state::kMaxEarlierRevisions.
std::vector<std::string> revisionsBefore(const state::Snapshot& prior, std::string_view read, std::string_view now);

}  // namespace skrib::syncengine
