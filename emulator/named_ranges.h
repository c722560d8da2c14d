// Named ranges and heading IDs: what the service anchors to text and to
// paragraphs, and keeps while that text or paragraph stays.
//
// A named range is held on the text itself: every unit it covers carries
// the range's ID, so the range moves with every edit around it, shrinks
// with the text deleted from it and is gone once all of its text is. Text
// inserted strictly inside a range joins it. Where edits leave a range's
// units apart, it reads as several ranges, as the service writes one.
#pragma once

#include <string>

#include "base/error.h"
#include "emulator/doc_model.h"
#include "emulator/ids.h"
#include "emulator/positions.h"
#include "emulator/style_json.h"

namespace skrib::emulator {

// createNamedRange: the new range's ID. The name must be 1 to 256 UTF-16
// code units; the range follows the rules every request range does.
Result<std::string> ApplyCreateNamedRange(Document& doc, const std::string& name, Range r, IdSource& ids);

// deleteNamedRange by ID (which must exist) or by name (every range with it).
Result<void> ApplyDeleteNamedRange(Document& doc, const std::string& id, const std::string& name);

// The "namedRanges" map of documents.get, keyed by name; empty when the
// document has none.
Json RenderNamedRanges(const Document& doc);

// Reads a "namedRanges" map back onto the document's text (documents as
// given to the control API, or kept in the state file).
Result<void> ParseNamedRanges(Document& doc, const Json& j);

// The ranges the text inserted between `before` (null at the start of the
// body) and `at` joins: those holding both.
std::vector<std::string> RangesAround(const Unit* before, const Unit& at);

// Every heading paragraph has an ID of its own and keeps it while it stays a
// heading; of two that share one (a heading split in two), the second gets
// a new one; a paragraph that is no heading has none.
void AssignHeadingIds(Document& doc, IdSource& ids);

}  // namespace skrib::emulator
