// Markdown to block edits of a Doc: the blocks of the Doc's Markdown form and
// those of the new text are compared, and only the differing ranges become
// requests (replace, insert, delete). Unchanged blocks are not touched.
#pragma once

#include <vector>

#include "blocks/blocks.h"

namespace skrib::mdconv {

// One pair of the longest common subsequence: block c of the Doc's list and
// the equal block t of the target's.
struct Match {
  int c = 0;
  int t = 0;
  bool operator==(const Match&) const = default;
};

// One difference region: Doc blocks [cs, ce) become target blocks [ts, te).
struct Edit {
  int cs = 0, ce = 0, ts = 0, te = 0;
  bool operator==(const Edit&) const = default;
};

// The pairs of a longest common subsequence of the two lists, compared by
// identifier, in ascending order of both indexes. Equal blocks pair at once;
// otherwise the walk moves on in the target when that keeps a strictly
// longer subsequence, else in the Doc.
std::vector<Match> lcs(const std::vector<blocks::Block>& current, const std::vector<blocks::Block>& target);

// The regions between the matches (and after the last), in order.
std::vector<Edit> editsBetween(const std::vector<Match>& matches, int currentCount, int targetCount);

}  // namespace skrib::mdconv
