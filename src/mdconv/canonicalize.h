// The canonical form must read back as itself: Canonicalize(Canonicalize(x))
// == Canonicalize(x), and each node of it is one block. With no escapes in
// the dialect, the plain layout of a few rare node shapes reads back as
// something else (a paragraph whose joined line starts like a list item or
// holds a table's "|", an "_"-italic holding a "*", a star that a rewritten
// "_" would pair with, an angle link holding "`"). For those the renderer
// tries a fixed, ordered set of alternatives, and Canonicalize refuses the
// text when none of them reads back.
#pragma once

#include <optional>
#include <string>

#include "mdconv/model.h"

namespace skrib::mdconv::detail {

// The first rendering of `node`, in a fixed order of alternatives, that
// parses back as exactly that node; nullopt when none does.
std::optional<std::string> faithfulRendering(const Node& node);

}  // namespace skrib::mdconv::detail
