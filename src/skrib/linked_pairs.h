// Which of the pairs the backend lists the daemon may touch. The backend's
// list says where a file is, but only this computer knows which files it
// linked: a listed pair is synced only when `skrib add` recorded it here
// with the same path and Doc, and each sync ID and each file at most once.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "api/api.h"
#include "base/context.h"
#include "base/error.h"
#include "state/state.h"

namespace skrib::cli {

// A listed pair that is this computer's but that must not sync: it repeats
// the sync ID or the file of an earlier pair.
struct refusedPair {
  api::Sync pair;
  std::string detail;
  bool reportable;  // its ID is its own, so its status may be reported
};

struct pairSelection {
  std::vector<api::Sync> kept;        // in list order
  std::vector<api::Sync> notLinked;   // listed, but not linked here as listed
  std::vector<refusedPair> refused;
};

// Sorts the listed pairs against this computer's links. The first of two
// pairs with one sync ID, one path or one file (two paths that lead to the
// same file) wins; the later one is refused. Each kept pair carries the
// file its link binds it to (RealPath).
pairSelection selectLinkedPairs(const std::vector<api::Sync>& listed, const std::vector<state::Link>& links);

// The pairs of `listed` the daemon syncs. Prints one warning on `err` for
// each pair not linked here and not removed here; prints the error line of each refused pair on
// `out` and reports its "error" status to the backend where its ID is its
// own. A kept pair's link that does not record its file yet (one of an
// earlier version) is made to. Fails only when the links cannot be read.
Result<std::vector<api::Sync>> keepLinkedPairs(const Context& ctx, const std::string& apiBase,
                                               const std::string& deviceToken, const std::vector<api::Sync>& listed,
                                               std::ostream& out, std::ostream& err);

}  // namespace skrib::cli
