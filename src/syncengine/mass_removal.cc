#include "syncengine/mass_removal.h"

#include <unordered_set>
#include <vector>

#include "base/atomic_file.h"
#include "base/text.h"
#include "blocks/blocks.h"
#include "syncengine/local_files.h"

namespace skrib::syncengine {

bool removesMost(std::string_view local, std::string_view next) {
  if (IsBlank(local)) return false;
  if (IsBlank(next)) return true;
  std::vector<blocks::Place> places;
  const auto before = blocks::SplitNames(local, places);
  const auto after = blocks::SplitNames(next, places);
  std::unordered_set<std::string> kept;
  for (const auto& b : after) kept.insert(b.ID);
  size_t gone = 0;
  for (const auto& b : before) gone += kept.contains(b.ID) ? 0 : 1;
  return gone * 2 > before.size() && after.size() * 2 <= before.size();
}

std::string lostMostDetail(const std::string& localPath) {
  return "the Doc lost most of its text; the file's earlier text is in " + BaseOf(backupPath(localPath));
}

}  // namespace skrib::syncengine
