// One function per batchUpdate request kind, each changing a document in
// place and failing with the detail text of the API's 400 reply (the batch
// adds the "Invalid requests[i].kind: " prefix). A failure may leave the
// document half changed: the batch applies to a copy and keeps it only
// when every request succeeded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "emulator/doc_model.h"
#include "emulator/ids.h"
#include "emulator/positions.h"

namespace skrib::emulator {

// Control characters U+0000-U+0008 and U+000C-U+001F and the private-use
// range U+E000-U+F8FF removed; tab, newline and U+000B kept.
std::u32string StripInsertedText(std::string_view utf8);

Result<void> ApplyInsertText(Document& doc, int64_t index, std::string_view text, InsertStyleMode mode);
// Puts one element that is not text (an image, a rule, a page break) at
// `index`, with the style inserted text would take there.
Result<void> ApplyInsertUnit(Document& doc, int64_t index, UnitKind kind, std::string object_id,
                             InsertStyleMode mode);
Result<void> ApplyDeleteContentRange(Document& doc, Range r, MergeStyleMode mode);
Result<void> ApplyUpdateParagraphStyle(Document& doc, Range r, const ParagraphStyle& style,
                                       const std::vector<std::string>& fields);
Result<void> ApplyUpdateTextStyle(Document& doc, Range r, const TextStyle& style,
                                  const std::vector<std::string>& fields);
Result<void> ApplyCreateParagraphBullets(Document& doc, Range r, std::string_view preset, IdSource& ids);
Result<void> ApplyDeleteParagraphBullets(Document& doc, Range r);

}  // namespace skrib::emulator
