#include "emulator/positions.h"

#include <algorithm>
#include <string>

namespace skrib::emulator {
namespace {

void Collect(Content& content, int64_t start, std::vector<ParagraphSlot>& out) {
  int64_t pos = start;
  for (size_t i = 0; i < content.size(); ++i) {
    Element& e = content[i];
    if (e.IsParagraph()) {
      out.push_back(ParagraphSlot{&content, i, pos});
    } else if (Table* t = e.table()) {
      int64_t p = pos + 1;
      for (auto& row : t->rows) {
        p += 1;
        for (TableCell& cell : row) {
          p += 1;
          Collect(cell.content, p, out);
          p += ContentLength(cell.content);
        }
      }
    }
    pos += e.Length();
  }
}

}  // namespace

PositionCache::PositionCache() = default;
PositionCache::~PositionCache() = default;

PositionCache& PositionCache::operator=(const PositionCache&) {
  index.reset();
  return *this;
}

namespace {

const PositionIndex& Index(Document& doc) {
  PositionCache& cache = doc.positions;
  if (cache.index && cache.kept) return *cache.index;
  if (!cache.index) cache.index = std::make_unique<PositionIndex>();
  cache.index->slots.clear();
  Collect(doc.body, 0, cache.index->slots);
  cache.index->end = ContentLength(doc.body);
  return *cache.index;
}

// The index of the last slot starting at or before `pos`, or slots.size()
// when none does.
size_t LastStartingBy(const std::vector<ParagraphSlot>& slots, int64_t pos) {
  auto it = std::upper_bound(slots.begin(), slots.end(), pos,
                             [](int64_t p, const ParagraphSlot& s) { return p < s.start; });
  return it == slots.begin() ? slots.size() : static_cast<size_t>(it - slots.begin()) - 1;
}

}  // namespace

std::span<const ParagraphSlot> Paragraphs(Document& doc) { return Index(doc).slots; }

int64_t BodyEnd(Document& doc) { return Index(doc).end; }

std::span<const ParagraphSlot> Overlapping(Document& doc, Range r) {
  const std::vector<ParagraphSlot>& slots = Index(doc).slots;
  size_t first = LastStartingBy(slots, r.start);
  if (first == slots.size()) {
    first = 0;
  } else if (slots[first].end() <= r.start) {
    ++first;
  }
  size_t last = first;
  while (last < slots.size() && slots[last].start < r.end) ++last;
  return std::span<const ParagraphSlot>(slots).subspan(first, last - first);
}

std::optional<ParagraphSlot> ParagraphAt(Document& doc, int64_t index) {
  const std::vector<ParagraphSlot>& slots = Index(doc).slots;
  size_t i = LastStartingBy(slots, index);
  if (i < slots.size() && index < slots[i].end()) return slots[i];
  return std::nullopt;
}

void PositionsChanged(Document& doc) { doc.positions.index.reset(); }

void ShiftPositions(Document& doc, size_t slot, int64_t delta) {
  PositionCache& cache = doc.positions;
  if (!cache.index || !cache.kept) return;
  for (size_t i = slot + 1; i < cache.index->slots.size(); ++i) cache.index->slots[i].start += delta;
  cache.index->end += delta;
}

std::optional<size_t> UnitIndexAt(const Paragraph& p, int64_t offset) {
  int64_t pos = 0;
  for (size_t i = 0; i < p.units.size(); ++i) {
    if (pos == offset) return i;
    pos += p.units[i].width();
    if (pos > offset) return std::nullopt;
  }
  if (pos == offset) return p.units.size();
  return std::nullopt;
}

Result<void> CheckNotInsidePair(Document& doc, int64_t index) {
  std::optional<ParagraphSlot> slot = ParagraphAt(doc, index);
  if (slot && !UnitIndexAt(slot->paragraph(), index - slot->start)) {
    return Fail("The index " + std::to_string(index) + " is inside a surrogate pair.");
  }
  return Ok();
}

Result<void> CheckRange(Document& doc, Range r) {
  if (r.start == r.end) return Fail("The range should not be empty.");
  if (r.start > r.end) {
    return Fail("The start index of the range (" + std::to_string(r.start) +
                ") must be less than its end index (" + std::to_string(r.end) + ").");
  }
  if (r.start < 1) return Fail("The start index of the range must be at least 1.");
  int64_t end = BodyEnd(doc);
  if (r.end > end) {
    return Fail("Index " + std::to_string(r.end - 1) + " must be less than the end index of the referenced segment, " +
                std::to_string(end) + ".");
  }
  if (auto ok = CheckNotInsidePair(doc, r.start); !ok) return ok;
  return CheckNotInsidePair(doc, r.end);
}

}  // namespace skrib::emulator
