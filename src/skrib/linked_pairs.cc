#include "skrib/linked_pairs.h"

#include <map>
#include <ostream>
#include <set>

#include "base/atomic_file.h"
#include "base/text.h"
#include "syncengine/syncengine.h"

namespace skrib::cli {

pairSelection selectLinkedPairs(const std::vector<api::Sync>& listed, const std::vector<state::Link>& links) {
  std::map<std::string, const state::Link*> byID;
  for (const state::Link& link : links) byID[link.SyncID] = &link;

  pairSelection out;
  std::set<std::string> seenIDs;
  std::map<std::string, std::string> keptPaths;  // path -> the sync ID that syncs it
  for (const api::Sync& pair : listed) {
    if (!seenIDs.insert(pair.ID).second) {
      // Reporting would land on the earlier pair of the same ID.
      out.refused.push_back({pair, "sync ID " + Quote(pair.ID) + " is listed twice; only its first entry syncs", false});
      continue;
    }
    auto link = byID.find(pair.ID);
    if (link == byID.end() || link->second->LocalPath != pair.LocalPath || link->second->DocID != pair.GoogleDocID) {
      out.notLinked.push_back(pair);
      continue;
    }
    api::Sync bound = pair;
    bound.RealPath = state::BoundFile(*link->second);
    auto taken = keptPaths.find(pair.LocalPath);
    if (taken == keptPaths.end() && !bound.RealPath.empty()) taken = keptPaths.find(bound.RealPath);
    if (taken != keptPaths.end()) {
      out.refused.push_back({pair, "the file already syncs with pair " + Quote(taken->second), true});
      continue;
    }
    keptPaths.emplace(pair.LocalPath, pair.ID);
    if (!bound.RealPath.empty()) keptPaths.emplace(bound.RealPath, pair.ID);
    out.kept.push_back(std::move(bound));
  }
  return out;
}

Result<std::vector<api::Sync>> keepLinkedPairs(const Context& ctx, const std::string& apiBase,
                                               const std::string& deviceToken, const std::vector<api::Sync>& listed,
                                               std::ostream& out, std::ostream& err) {
  auto links = state::LoadLinks();
  if (!links) return FailWrap("could not read this computer's links: %w", links.error());
  pairSelection s = selectLinkedPairs(listed, *links);
  // A pair removed here is one the user has dealt with: the backend lists
  // it forever, and a warning on every start would only be noise. Should
  // the record be unreadable, the warning is back, which is harmless.
  std::set<std::string> removed;
  if (auto r = state::LoadRemoved()) {
    for (const state::Link& link : *r) removed.insert(link.SyncID);
  }
  // Everything here came from the backend: quoted, so no path can pass for
  // another or reach the terminal as control characters.
  for (const api::Sync& pair : s.notLinked) {
    if (removed.contains(pair.ID)) continue;
    err << "warning: skipping pair " << Quote(pair.ID) << " (" << Quote(pair.LocalPath) << " → 📄 "
        << Quote(pair.GoogleDocID) << "): not linked on this computer; link it here with skrib add" << std::endl;
  }
  for (const refusedPair& r : s.refused) {
    out << "• " << Quote(BaseOf(r.pair.LocalPath)) << ": " << syncengine::kStatusError << " — " << r.detail
        << std::endl;
    if (r.reportable) {
      (void)api::UpdateSyncStatus(ctx, apiBase, deviceToken, r.pair.ID, syncengine::kStatusError, r.detail, "");
    }
  }
  // A link of an earlier version is bound from now on to the file its path
  // leads to now, also across restarts; should that fail, it is bound again
  // at the next start.
  for (const api::Sync& pair : s.kept) {
    for (const state::Link& link : *links) {
      if (link.SyncID != pair.ID || !link.RealPath.empty() || pair.RealPath.empty()) continue;
      state::Link bound = link;
      bound.RealPath = pair.RealPath;
      (void)state::SaveLink(bound);
    }
  }
  return std::move(s.kept);
}

}  // namespace skrib::cli
