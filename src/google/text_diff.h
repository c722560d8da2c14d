// A character diff for edits inside a block: which stretches of the old
// text give way to which stretches of the new, so that everything else (and
// whatever the Doc anchors to it: comments, heading IDs, formatting the
// Markdown does not carry) stays where it is.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace skrib::google {

// Old [oldStart, oldEnd) is replaced by new [newStart, newEnd); indexes count
// code points. At least one of the two is not empty.
struct Hunk {
  size_t oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
  bool operator==(const Hunk&) const = default;
};

// The hunks that turn `before` into `after`, in order. The last `keepTail`
// code points of both, when equal, are never part of a hunk. Within a word
// the hunks are joined (a word rewritten is one replacement, not a scatter
// of letters that happen to match); a kept stretch of more than one code
// point holding white space, or holding a line break, always stays. When the texts differ too much for an exact diff
// to be cheap, everything between their common prefix and suffix is one
// hunk.
std::vector<Hunk> diffText(std::u32string_view before, std::u32string_view after, size_t keepTail = 0);

}  // namespace skrib::google
