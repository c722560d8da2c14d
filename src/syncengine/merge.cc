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

namespace {

std::string renderTexts(std::span<const std::string_view> texts) {
  std::string out;
  if (texts.empty()) return out;
  size_t size = 0;
  for (std::string_view t : texts) size += t.size() + 2;
  out.reserve(size);
  for (std::string_view t : texts) {
    if (!out.empty()) out += "\n\n";
    out += t;
  }
  out += '\n';
  return out;
}

// One text's blocks by name, with their texts as views into it: the three
// texts of a merge are megabytes each on a large pair, and are not held
// twice.
struct Cut {
  std::vector<Block> named;  // Text left empty
  std::vector<std::string_view> texts;

  explicit Cut(std::string_view text) {
    std::vector<blocks::Place> places;
    named = blocks::SplitNames(text, places);
    texts = blocks::PlacedTexts(text, places);
  }
};

// A run of one side's blocks: [begin, end) of its cut.
struct Run {
  const Cut& side;
  size_t begin, end;

  bool empty() const { return begin == end; }
  std::span<const Block> named() const { return std::span<const Block>(side.named).subspan(begin, end - begin); }
  void appendTo(std::vector<std::string_view>& out) const {
    out.insert(out.end(), side.texts.begin() + static_cast<ptrdiff_t>(begin),
               side.texts.begin() + static_cast<ptrdiff_t>(end));
  }
};

// What changed between two paired base blocks (or after the last one): the
// local run and the Doc run that stand in that gap.
void resolveGap(const Run& local, const Run& doc, std::vector<std::string_view>& out,
                std::vector<std::string>& conflicts) {
  if (local.empty() && doc.empty()) return;
  if (sameBlocks(local.named(), doc.named()) || local.empty()) {
    doc.appendTo(out);
    return;
  }
  if (doc.empty()) {
    local.appendTo(out);
    return;
  }
  // Both sides changed this gap differently: the Doc wins, the local run is
  // dropped (the caller backs up the local file first).
  doc.appendTo(out);
  for (const auto& b : doc.named()) conflicts.push_back(b.ID);
}

}  // namespace

std::string renderBlocks(std::span<const Block> blocks) {
  std::vector<std::string_view> texts;
  texts.reserve(blocks.size());
  for (const auto& b : blocks) texts.push_back(b.Text);
  return renderTexts(texts);
}

MergeResult merge(std::string_view base, std::string_view local, std::string_view doc) {
  const Cut B(base);
  const Cut Lo(local);
  const Cut D(doc);
  const auto AL = lcsAnchors(B.named, Lo.named);
  const auto AD = lcsAnchors(B.named, D.named);

  std::vector<std::string_view> out;
  std::vector<std::string> conflicts;
  size_t pL = 0;
  size_t pD = 0;
  for (size_t j = 0; j < B.named.size(); ++j) {
    const bool onLocal = AL[j] >= 0;
    const bool onDoc = AD[j] >= 0;
    // Anchors rise along the base, so each end lies at or after its cursor.
    const size_t eL = onLocal ? static_cast<size_t>(AL[j]) : pL;
    const size_t eD = onDoc ? static_cast<size_t>(AD[j]) : pD;
    resolveGap({Lo, pL, eL}, {D, pD, eD}, out, conflicts);
    if (onLocal && onDoc) out.push_back(B.texts[j]);
    if (onLocal) pL = eL + 1;
    if (onDoc) pD = eD + 1;
  }
  resolveGap({Lo, pL, Lo.named.size()}, {D, pD, D.named.size()}, out, conflicts);

  std::sort(conflicts.begin(), conflicts.end());
  return MergeResult{renderTexts(out), dedupe(conflicts)};
}

}  // namespace skrib::syncengine
