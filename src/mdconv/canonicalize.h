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
#include <span>
#include <string>
#include <vector>

#include "mdconv/link_definitions.h"
#include "mdconv/model.h"
#include "mdconv/render.h"

namespace skrib::mdconv::detail {

// Spans as a reader of their rendering sees them: adjacent plain spans (a
// "[x]()" beside plain text, or runs of a Doc) are written as one run of
// text and read back as one span, and an empty plain span leaves no trace.
std::vector<Inline> asWritten(const std::vector<Inline>& spans);
// The same for every span list of a node. Two nodes with equal asWritten
// forms render the same and hold the same content.
Node asWritten(Node node);

// The first inline style, plain first, in which the spans written on a line
// of their own scan back as themselves; nullopt when none does. A list item
// or quote line is written in it.
std::optional<InlineStyle> lineStyle(const std::vector<Inline>& spans);

// The first rendering of `node`, in a fixed order of alternatives, that
// parses back as that node (up to how its plain text is cut into spans);
// nullopt when none does.
std::optional<std::string> faithfulRendering(const Node& node);

// Whether some text reads back as the node: its plain form or one of the
// alternatives. A block of the file whose node has none travels as its own
// text.
bool hasCanonicalText(const Node& node);
// Whether the block at line `begin`, whose node has no canonical text, may
// travel as its own text: read as its canonical text is, without the file's
// link definitions, it must again be a node with none. Where a definition
// made the difference, the canonical text would read as another node.
bool travelsAsItsOwnText(std::span<const std::string_view> lines, size_t begin, const LinkDefinitions* links);

}  // namespace skrib::mdconv::detail
