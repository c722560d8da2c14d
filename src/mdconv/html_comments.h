// HTML comments on lines of their own: people keep private notes and to-dos
// in them, which no Markdown viewer shows. A comment opens with "<!--" at
// the start of a line where a block could start, and runs through the line
// that the first "-->" after it ends (spaces and tabs after it allowed);
// blank lines inside it are part of it. Where that first "-->" has more
// text after it on its line, or there is none, the line is ordinary text,
// as it always was. A comment is local-only (local_lines.h): it never
// reaches the Doc, and a Doc edit never touches it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "mdconv/model.h"

namespace skrib::mdconv::detail {

// Trimmed line that starts like a comment.
inline bool opensComment(std::string_view trimmed) { return trimmed.starts_with("<!--"); }

// Finds where the comments of one text end. It remembers its last search,
// so that a text of many openers without a closer is searched once, not
// once per opener.
class CommentLines {
 public:
  // The index of the line after the comment that opens line `i`, or nullopt
  // when line `i` opens none. `lines` are views into one text, in order.
  std::optional<size_t> end(std::span<const std::string_view> lines, size_t i);

 private:
  const char* searchedFrom_ = nullptr;  // where the last search began
  const char* closer_ = nullptr;        // the first "-->" at or after it; null: none
  size_t closerLine_ = 0;               // the line holding closer_
};

// A Doc's blocks, seen one by one as their Markdown follows one another: a
// paragraph opening with "<!--" and holding no "-->" would, with a later
// block whose first "-->" ends its line, read back as one comment, and the
// blocks between would vanish from the file. Such an opener is refused
// instead.
class DocCommentGuard {
 public:
  // `text` is the block's Markdown; `group` where the Doc holds it.
  std::optional<Unsupported> check(const Node& node, std::string_view text, int group);
  // Whether `node` needs its Markdown for check(): most blocks do not.
  bool needsText(const Node& node) const;

 private:
  std::optional<int> opener_;
};

}  // namespace skrib::mdconv::detail
