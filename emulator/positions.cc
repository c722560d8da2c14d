#include "emulator/positions.h"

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

std::vector<ParagraphSlot> Paragraphs(Document& doc) {
  std::vector<ParagraphSlot> out;
  Collect(doc.body, 0, out);
  return out;
}

std::optional<ParagraphSlot> ParagraphAt(Document& doc, int64_t index) {
  for (const ParagraphSlot& s : Paragraphs(doc)) {
    if (s.start <= index && index < s.end()) return s;
  }
  return std::nullopt;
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
  int64_t end = doc.EndIndex();
  if (r.end > end) {
    return Fail("Index " + std::to_string(r.end - 1) + " must be less than the end index of the referenced segment, " +
                std::to_string(end) + ".");
  }
  if (auto ok = CheckNotInsidePair(doc, r.start); !ok) return ok;
  return CheckNotInsidePair(doc, r.end);
}

}  // namespace skrib::emulator
