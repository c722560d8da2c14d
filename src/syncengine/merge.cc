#include "syncengine/merge.h"

#include <algorithm>
#include <unordered_set>

#include "blocks/lcs.h"

namespace skrib::syncengine {

std::vector<int> lcsAnchors(std::span<const blocks::Block> base, std::span<const blocks::Block> side) {
  return blocks::Anchors(base, side);
}

using blocks::Block;

bool sameBlocks(std::span<const Block> a, std::span<const Block> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Block& x, const Block& y) { return x.ID == y.ID; });
}

std::vector<std::string> dedupe(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

std::string renderBlocks(std::span<const Block> blocks) {
  std::string out;
  if (blocks.empty()) return out;
  size_t size = 0;
  for (const auto& b : blocks) size += b.Text.size() + 2;
  out.reserve(size);
  for (const auto& b : blocks) {
    if (!out.empty()) out += "\n\n";
    out += b.Text;
  }
  out += '\n';
  return out;
}

namespace {

// What changed between two paired base blocks (or after the last one): the
// local run and the Doc run that stand in that gap.
void resolveGap(std::span<const Block> local, std::span<const Block> doc,
                std::vector<Block>& out, std::vector<std::string>& conflicts) {
  if (local.empty() && doc.empty()) return;
  if (sameBlocks(local, doc) || local.empty()) {
    out.insert(out.end(), doc.begin(), doc.end());
    return;
  }
  if (doc.empty()) {
    out.insert(out.end(), local.begin(), local.end());
    return;
  }
  // Both sides changed this gap differently: the Doc wins, the local run is
  // dropped (the caller backs up the local file first).
  out.insert(out.end(), doc.begin(), doc.end());
  for (const auto& b : doc) conflicts.push_back(b.ID);
}

}  // namespace

MergeResult merge(std::string_view base, std::string_view local, std::string_view doc) {
  const auto B = blocks::Split(base);
  const auto Lo = blocks::Split(local);
  const auto D = blocks::Split(doc);
  const std::span<const Block> lo(Lo);
  const std::span<const Block> d(D);
  const auto AL = lcsAnchors(B, Lo);
  const auto AD = lcsAnchors(B, D);

  std::vector<Block> out;
  std::vector<std::string> conflicts;
  size_t pL = 0;
  size_t pD = 0;
  for (size_t j = 0; j < B.size(); ++j) {
    const bool onLocal = AL[j] >= 0;
    const bool onDoc = AD[j] >= 0;
    // Anchors rise along the base, so each end lies at or after its cursor.
    const size_t eL = onLocal ? static_cast<size_t>(AL[j]) : pL;
    const size_t eD = onDoc ? static_cast<size_t>(AD[j]) : pD;
    resolveGap(lo.subspan(pL, eL - pL), d.subspan(pD, eD - pD), out, conflicts);
    if (onLocal && onDoc) out.push_back(B[j]);
    if (onLocal) pL = eL + 1;
    if (onDoc) pD = eD + 1;
  }
  resolveGap(lo.subspan(pL), d.subspan(pD), out, conflicts);

  std::sort(conflicts.begin(), conflicts.end());
  return MergeResult{renderBlocks(out), dedupe(conflicts)};
}

}  // namespace skrib::syncengine
