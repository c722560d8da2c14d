// Lines that only the local file holds: YAML front matter at the top, link
// reference definitions standing where a block could start, paragraphs of
// nothing but images (image_lines.h), and HTML comments on lines of their
// own (html_comments.h). None is content of the Doc: they make no node and no canonical text, so a change to them alone writes
// nothing into the Doc, and a Doc edit never touches them. A writer that keeps the lines between the nodes keeps them too.
//
// Front matter is a first line "---", a second line that is not blank, and
// a later line "---" or "..." closing it (spaces and tabs after any of the
// three allowed). The second line matters: a canonical text opening with a
// rule always has a blank line after it, so one that holds a second rule
// further down is never taken for front matter.
//
// A definition is "[label]: target", or "[label]: <target>", with or
// without a title after it ("title", 'title' or (title)), on a line of
// its own (or "[label]:" with the target on the next line) where a block
// could start: inside code it is code, and directly
// under a paragraph line it is more of the paragraph, as Markdown has it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mdconv/link_definitions.h"
#include "mdconv/model.h"

namespace skrib::mdconv::detail {

// Index of the first line after the front matter; 0 when there is none.
size_t frontMatterEnd(std::span<const std::string_view> lines);

class LocalLines {
 public:
  // Whether line `i` is local-only; the parser passes over it.
  bool localOnly(size_t i) const { return i < kinds_.size() && kinds_[i] != Kind::Content; }
  const LinkDefinitions& links() const { return links_; }

 private:
  friend LocalLines localLines(std::span<const std::string_view> lines);
  enum class Kind : uint8_t { Content, FrontMatter, Definition, Images, Comment };
  void mark(size_t i, Kind kind, size_t lineCount);

  std::vector<Kind> kinds_;  // empty while no line is local-only
  LinkDefinitions links_;
};

// The local-only lines of a text and the definitions among them, found by
// walking the text's blocks as the parser will. `lines` are the text's
// lines as markdownLines splits it: views into that one text, in order.
LocalLines localLines(std::span<const std::string_view> lines);

}  // namespace skrib::mdconv::detail
