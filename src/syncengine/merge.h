// Three-way merge of Markdown texts, block by block, against the last text
// both sides agreed on. A block survives, is dropped, or is taken whole from
// one side; nothing is merged inside a block and no conflict marker is ever
// written. Where both sides changed the same stretch differently, the Doc's
// version wins and the identifiers of its winning blocks are reported.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/blocks.h"

namespace skrib::syncengine {

struct MergeResult {
  std::string merged;
  // Identifiers of the Doc blocks that won a conflict, ascending by byte
  // value, each at most once; empty when nothing conflicted.
  std::vector<std::string> conflicts;
};

// Merges the local and Doc texts against the base; the Doc wins conflicts.
// Never fails.
MergeResult merge(std::string_view base, std::string_view local, std::string_view doc);

// For each base block, the index of the side block it is paired with in a
// longest common subsequence of identifiers, or -1. Of several equally long
// pairings it returns the one that skips base blocks first and pairs the
// earliest equal blocks first.
std::vector<int> lcsAnchors(std::span<const blocks::Block> base,
                            std::span<const blocks::Block> side);

// True when both runs have the same length and equal identifiers position by
// position.
bool sameBlocks(std::span<const blocks::Block> a, std::span<const blocks::Block> b);

// The identifiers in order with every repeat of an earlier one dropped.
std::vector<std::string> dedupe(const std::vector<std::string>& ids);

// The blocks' texts joined by one blank line, with a final line feed; the
// empty text for no blocks.
std::string renderBlocks(std::span<const blocks::Block> blocks);

}  // namespace skrib::syncengine
