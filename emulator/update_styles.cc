#include "emulator/appliers.h"
#include "emulator/style_json.h"

namespace skrib::emulator {
namespace {

bool Overlaps(const ParagraphSlot& s, Range r) { return s.start < r.end && r.start < s.end(); }

}  // namespace

// Every paragraph the range touches, even partly, takes the named fields.
Result<void> ApplyUpdateParagraphStyle(Document& doc, Range r, const ParagraphStyle& style,
                                       const std::vector<std::string>& fields) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  for (const ParagraphSlot& s : Paragraphs(doc)) {
    if (Overlaps(s, r)) ApplyParagraphFields(s.paragraph().style, style, fields);
  }
  return Ok();
}

// Only the characters inside the range change; newlines and elements that
// are not text carry a text style too.
Result<void> ApplyUpdateTextStyle(Document& doc, Range r, const TextStyle& style,
                                  const std::vector<std::string>& fields) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  for (const ParagraphSlot& s : Paragraphs(doc)) {
    if (!Overlaps(s, r)) continue;
    int64_t pos = s.start;
    for (Unit& u : s.paragraph().units) {
      if (pos >= r.start && pos < r.end) ApplyTextFields(u.style, style, fields);
      pos += u.width();
    }
  }
  return Ok();
}

}  // namespace skrib::emulator
