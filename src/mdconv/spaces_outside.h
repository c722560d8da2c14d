// Emphasis read from a Doc is written with its edge spaces outside the
// markers. A Doc run is often styled up to a space ("bold " then "and");
// "**bold **and" reads back the same here, but common Markdown readers do
// not take "**" after a space as a closing marker, so the file would show
// stray asterisks on GitHub and in editors' previews.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/model.h"

namespace skrib::mdconv::detail {

// Each bold, italic or struck-through span's leading and trailing white
// space moved into plain spans beside it. A span of white space alone stays
// as it is: it has no text to keep the format. Code spans keep their spaces
// (they are part of the code), and so do links, whose markers are brackets.
std::vector<Inline> spacesOutsideMarkers(std::vector<Inline> spans);

// Markdown as a Doc that holds `canonical` reads back: the same text, but
// for emphasis with edge spaces ("**bold **and"), which a Doc keeps as it
// is and reads back with the spaces outside ("**bold** and"). Nothing when
// `canonical` is refused.
std::optional<std::string> asReadFromDoc(std::string_view canonical);

}  // namespace skrib::mdconv::detail
