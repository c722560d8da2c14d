// Edits inside blocks that keep their kind: only the characters that differ
// are deleted and inserted, paragraphs come and go only where their number
// changed, and styles are set only where the Markdown's formatting changed.
// Everything the Doc anchors to the text that stays (a person's comments, a
// heading's ID, formatting the Markdown does not carry) stays with it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

#include "google/document.h"

namespace skrib::google {

// The requests that turn `current` (whole blocks of `doc`, consecutive body
// elements) into `fresh` (elements built for edits), applied from the end
// of the range towards its start so that each meets the positions it was
// computed for; none of them reaches before the range's first position or
// deletes its last newline. Nothing when the range cannot be edited in place
// (a block changes kind, a list item changes level, or something that is no
// text is involved); the caller then replaces the blocks whole.
std::optional<std::vector<nlohmann::json>> editInPlace(const Document& doc, std::span<const StructuralElement> current,
                                                       std::span<const StructuralElement> fresh);

}  // namespace skrib::google
