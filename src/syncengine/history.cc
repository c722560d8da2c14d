#include "syncengine/history.h"

#include <algorithm>
#include <unordered_set>

#include "blocks/blocks.h"
#include "syncengine/local_files.h"

namespace skrib::syncengine {

namespace {

// By name alone: the blocks' texts would hold a large text once more.
std::unordered_set<std::string> ids(std::string_view text) {
  std::vector<blocks::Place> places;
  std::unordered_set<std::string> out;
  for (auto& b : blocks::SplitNames(text, places)) out.insert(std::move(b.ID));
  return out;
}

}  // namespace

bool holdsWrite(std::string_view over, std::string_view written, std::string_view docMD) {
  if (written == docMD) return true;
  const auto before = ids(over);
  const auto after = ids(written);
  const auto now = ids(docMD);
  bool changed = false;
  for (const auto& id : after) {
    if (before.contains(id)) continue;
    changed = true;
    if (!now.contains(id)) return false;
  }
  for (const auto& id : before) {
    if (after.contains(id)) continue;
    changed = true;
    if (now.contains(id)) return false;
  }
  // A write that only moved blocks leaves no trace to look for.
  return changed;
}

const std::string& agreedBase(const state::Snapshot& s, const google::Document& doc, std::string_view docMD,
                       std::string_view local) {
  if (s.PendingHash.empty() || s.PendingHash != hash(s.PendingMD)) return s.BaseMD;
  // Told by the content alone: a read may name the revision the write was
  // computed on and still show the write (a copy that lags in its ID), and a
  // Doc truly still at that revision never holds it.
  (void)doc;
  const bool landed = docMD == s.PendingMD || holdsWrite(s.PendingDocMD, s.PendingMD, docMD);
  if (!landed) return s.BaseMD;
  return local == s.PendingMD ? s.PendingMD : s.PendingLocalMD;
}

const std::string* staleBase(std::string_view base, std::string_view local,
                                     const std::vector<std::string>& recent) {
  const auto now = ids(base);
  const auto saved = ids(local);
  for (const auto& older : recent) {
    if (older == local) return nullptr;
    const auto then = ids(older);
    bool changed = false;
    bool showsNone = true;
    for (const auto& id : now) {
      if (then.contains(id)) continue;
      changed = true;
      if (saved.contains(id)) showsNone = false;
    }
    for (const auto& id : then) {
      if (now.contains(id)) continue;
      changed = true;
      if (!saved.contains(id)) showsNone = false;
    }
    if (changed && showsNone) return &older;
  }
  return nullptr;
}

std::vector<std::string> remember(std::vector<std::string> recent, const std::string& replaced) {
  if (!replaced.empty()) recent.insert(recent.begin(), replaced);
  std::erase(recent, std::string());
  if (recent.size() > state::kMaxRecentBases) recent.resize(state::kMaxRecentBases);
  return recent;
}

}  // namespace skrib::syncengine
