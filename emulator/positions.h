// Finding paragraphs and characters by position, shared by the request
// appliers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "emulator/doc_model.h"

namespace skrib::emulator {

struct Range {
  int64_t start = 0, end = 0;
};

// Where a paragraph sits: its container (the body or a table cell), its
// element index there, and its first position.
struct ParagraphSlot {
  Content* container;
  size_t index;
  int64_t start;

  Paragraph& paragraph() const { return *(*container)[index].paragraph(); }
  int64_t end() const { return start + paragraph().Length(); }
};

// Every editable paragraph in document order: the body's and those in
// table cells. A table of contents is generated content and not editable.
std::vector<ParagraphSlot> Paragraphs(Document& doc);

// The paragraph holding position `index`, if any.
std::optional<ParagraphSlot> ParagraphAt(Document& doc, int64_t index);

// The unit index at UTF-16 offset `offset` of `p` (units.size() at its
// end), or nothing when the offset falls inside a surrogate pair.
std::optional<size_t> UnitIndexAt(const Paragraph& p, int64_t offset);

// The validity rules every range of every request kind shares: not empty,
// not reversed, from 1 to the body's end, no boundary inside a surrogate
// pair.
Result<void> CheckRange(Document& doc, Range r);

// A position must not split a surrogate pair.
Result<void> CheckNotInsidePair(Document& doc, int64_t index);

}  // namespace skrib::emulator
