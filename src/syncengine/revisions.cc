#include "syncengine/revisions.h"

#include <algorithm>

namespace skrib::syncengine {

bool isStaleRead(const state::Snapshot& prior, std::string_view read) {
  if (read.empty() || read == prior.DocRevisionID) return false;
  return std::ranges::find(prior.EarlierRevisions, read) != prior.EarlierRevisions.end();
}

std::vector<std::string> revisionsBefore(const state::Snapshot& prior, std::string_view read, std::string_view now) {
  std::vector<std::string> out;
  auto add = [&](std::string_view id) {
    if (id.empty() || id == now || out.size() == state::kMaxEarlierRevisions) return;
    if (std::ranges::find(out, id) == out.end()) out.emplace_back(id);
  };
  add(read);
  add(prior.DocRevisionID);
  for (const std::string& id : prior.EarlierRevisions) add(id);
  return out;
}

}  // namespace skrib::syncengine
