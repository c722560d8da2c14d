// Finding paragraphs and characters by position, shared by the request
// appliers.
//
// A batch may hold tens of thousands of requests against a Doc of
// megabytes, so positions are not found by walking the document for each
// one: while a KeptPositions is alive, the paragraphs' positions are worked
// out once and kept, and every request that changes lengths or paragraphs
// says so (PositionsChanged, ShiftPositions). Outside one, every lookup
// walks the document afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

struct PositionIndex {
  std::vector<ParagraphSlot> slots;  // in document order, so by start
  int64_t end = 0;                   // the body's end
};

// An edit added, removed or resized paragraphs: kept positions are stale.
void PositionsChanged(Document& doc);

// Keeps the positions of `doc` between lookups for as long as it lives.
class KeptPositions {
 public:
  explicit KeptPositions(Document& doc) : doc_(doc) { doc_.positions.kept = true; }
  ~KeptPositions() {
    PositionsChanged(doc_);
    doc_.positions.kept = false;
  }
  KeptPositions(const KeptPositions&) = delete;
  KeptPositions& operator=(const KeptPositions&) = delete;

 private:
  Document& doc_;
};

// Every editable paragraph in document order: the body's and those in
// table cells. A table of contents is generated content and not editable.
// Valid until the document's paragraphs next change.
std::span<const ParagraphSlot> Paragraphs(Document& doc);

// The paragraphs that `r` touches, even partly.
std::span<const ParagraphSlot> Overlapping(Document& doc, Range r);

// The paragraph holding position `index`, if any.
std::optional<ParagraphSlot> ParagraphAt(Document& doc, int64_t index);

// The body's end: the last element's end index.
int64_t BodyEnd(Document& doc);

// Paragraph `slot` (an index into Paragraphs()) changed length by `delta`
// and nothing else moved: every later paragraph moves with it.
void ShiftPositions(Document& doc, size_t slot, int64_t delta);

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
