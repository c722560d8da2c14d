#include "emulator/appliers.h"
#include "emulator/style_json.h"

namespace skrib::emulator {
// Every paragraph the range touches, even partly, takes the named fields.
Result<void> ApplyUpdateParagraphStyle(Document& doc, Range r, const ParagraphStyle& style,
                                       const std::vector<std::string>& fields) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  for (const ParagraphSlot& s : Overlapping(doc, r)) ApplyParagraphFields(s.paragraph().style, style, fields);
  return Ok();
}

// Only the characters inside the range change; newlines and elements that
// are not text carry a text style too.
Result<void> ApplyUpdateTextStyle(Document& doc, Range r, const TextStyle& style,
                                  const std::vector<std::string>& fields) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  std::optional<Shared<TextStyle>> last_from;
  Shared<TextStyle> last_to;
  for (const ParagraphSlot& s : Overlapping(doc, r)) {
    int64_t pos = s.start;
    for (Unit& u : s.paragraph().units) {
      if (pos >= r.start && pos < r.end) {
        // Neighbouring units mostly share a style: restyle each distinct one once.
        if (!last_from || !(*last_from == u.style)) {
          TextStyle changed = *u.style;
          ApplyTextFields(changed, style, fields);
          last_from = u.style;
          last_to = changed;
        }
        u.style = last_to;
      }
      pos += u.width();
    }
  }
  return Ok();
}

}  // namespace skrib::emulator
