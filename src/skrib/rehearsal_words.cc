#include "skrib/rehearsal_words.h"

#include <map>

#include "base/atomic_file.h"
#include "blocks/blocks.h"

namespace skrib::cli {

namespace {

std::string blocksText(size_t n) { return std::to_string(n) + (n == 1 ? " block" : " blocks"); }

// How one side's text would change, counted in blocks: those new or
// changed, and those that would go.
std::string changeText(const std::string& before, const std::string& after) {
  std::map<std::string, long> count;
  for (const blocks::Block& b : blocks::Split(before)) --count[b.ID];
  for (const blocks::Block& b : blocks::Split(after)) ++count[b.ID];
  size_t added = 0, removed = 0;
  for (const auto& [id, n] : count) {
    if (n > 0) added += static_cast<size_t>(n);
    if (n < 0) removed += static_cast<size_t>(-n);
  }
  if (added == 0 && removed == 0) return "layout only";
  // A changed block is one gone and one new: counted once, as changed.
  const size_t gone = removed > added ? removed - added : 0;
  std::string text;
  if (added > 0) text = blocksText(added) + " new or changed";
  if (gone > 0) text += (text.empty() ? "" : ", ") + blocksText(gone) + " removed";
  return text;
}

}  // namespace

std::string rehearsalText(const syncengine::Rehearsal& r) {
  std::string text;
  if (r.doc && r.file) {
    text = "would merge: the Doc " + changeText(r.doc->first, r.doc->second) + "; the file " +
           changeText(r.file->first, r.file->second);
  } else if (r.doc) {
    text = "would push to the Doc (" + changeText(r.doc->first, r.doc->second) + ")";
  } else if (r.file) {
    text = "would pull from the Doc (" + changeText(r.file->first, r.file->second) + ")";
  } else {
    return r.backup ? "would back the file up to " + BaseOf(*r.backup) : "in sync; nothing to do";
  }
  if (r.conflicts > 0) text += "; the Doc wins " + std::to_string(r.conflicts) + " conflicting block(s)";
  if (r.backup) text += "; the file would first be backed up to " + BaseOf(*r.backup);
  return text;
}

}  // namespace skrib::cli
