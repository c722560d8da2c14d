#include <string>

#include "base/text.h"
#include "emulator/appliers.h"
#include "emulator/named_ranges.h"

namespace skrib::emulator {

std::u32string StripInsertedText(std::string_view utf8) {
  std::u32string out;
  while (!utf8.empty()) {
    DecodedRune r = DecodeRune(utf8);
    utf8.remove_prefix(r.size);
    char32_t c = r.rune;
    bool control = c <= 0x08 || (c >= 0x0C && c <= 0x1F);
    bool private_use = c >= 0xE000 && c <= 0xF8FF;
    if (!control && !private_use) out += c;
  }
  return out;
}

namespace {

// The unit in front of an insertion point: in the paragraph, or the
// previous paragraph's newline at its start.
const Unit* UnitBefore(const ParagraphSlot& slot, size_t unit) {
  const Paragraph& p = slot.paragraph();
  if (unit > 0) return &p.units[unit - 1];
  if (slot.index > 0) {
    if (const Paragraph* prev = (*slot.container)[slot.index - 1].paragraph()) return &prev->units.back();
  }
  return nullptr;
}

// The style inserted text takes. `before`: that of the character in front
// of the insertion point, which at a paragraph start is the previous
// paragraph's newline; when what stands in front is no text (the section
// break, a table's end, a cell's start) the character at the point itself.
// `after`: always the character at the point.
Shared<TextStyle> InheritedStyle(const ParagraphSlot& slot, size_t unit, InsertStyleMode mode) {
  if (mode == InsertStyleMode::kBefore) {
    if (const Unit* before = UnitBefore(slot, unit)) return before->style;
  }
  return slot.paragraph().units[unit].style;
}

// The paragraph and unit index an insertion at `index` goes to.
Result<std::pair<ParagraphSlot, size_t>> InsertionPoint(Document& doc, int64_t index) {
  int64_t end = BodyEnd(doc);
  if (index >= end) {
    return Fail("Index " + std::to_string(index) + " must be less than the end index of the referenced segment, " +
                std::to_string(end) + ".");
  }
  std::optional<ParagraphSlot> slot = index >= 1 ? ParagraphAt(doc, index) : std::nullopt;
  if (!slot) {
    return Fail(
        "The insertion index must be inside the bounds of an existing paragraph. You can still create new "
        "paragraphs by inserting newlines.");
  }
  std::optional<size_t> at = UnitIndexAt(slot->paragraph(), index - slot->start);
  if (!at) return Fail("The index " + std::to_string(index) + " is inside a surrogate pair.");
  return std::pair{*slot, *at};
}

}  // namespace

Result<void> ApplyInsertUnit(Document& doc, int64_t index, UnitKind kind, std::string object_id,
                             InsertStyleMode mode) {
  auto point = InsertionPoint(doc, index);
  if (!point) return Fail(point.error());
  auto [slot, at] = *point;
  Paragraph& p = slot.paragraph();
  Shared<TextStyle> style = InheritedStyle(slot, at, mode);
  p.units.insert(p.units.begin() + static_cast<ptrdiff_t>(at), Unit::Object(kind, style, std::move(object_id)));
  PositionsChanged(doc);
  return Ok();
}

Result<void> ApplyInsertText(Document& doc, int64_t index, std::string_view text, InsertStyleMode mode) {
  if (text.empty()) return Fail("Insert text requests must specify text to insert.");
  auto point = InsertionPoint(doc, index);
  if (!point) return Fail(point.error());
  std::optional<ParagraphSlot> slot = point->first;
  std::optional<size_t> at = point->second;
  Paragraph& p = slot->paragraph();
  std::u32string chars = StripInsertedText(text);
  if (chars.empty()) return Ok();

  Shared<TextStyle> style = InheritedStyle(*slot, *at, mode);
  UnitExtra around;
  around.named_ranges = RangesAround(UnitBefore(*slot, *at), p.units[*at]);
  const Shared<UnitExtra> ranges(around);
  // Every newline closes a paragraph that takes the style and bullet of the
  // paragraph the text went into; what is anchored to that paragraph stays
  // with its first piece.
  std::vector<Paragraph> pieces;
  Paragraph current{std::vector<Unit>(p.units.begin(), p.units.begin() + static_cast<ptrdiff_t>(*at)), p.style,
                    p.bullet, p.kept};
  for (char32_t c : chars) {
    current.units.push_back(Unit::Char(c, style));
    current.units.back().extra = ranges;
    if (c == U'\n') {
      pieces.push_back(std::move(current));
      current = Paragraph{{}, p.style, p.bullet, ""};
    }
  }
  current.units.insert(current.units.end(), p.units.begin() + static_cast<ptrdiff_t>(*at), p.units.end());
  pieces.push_back(std::move(current));

  Content& c = *slot->container;
  c[slot->index].value = std::move(pieces[0]);
  std::vector<Element> rest;
  for (size_t i = 1; i < pieces.size(); ++i) rest.push_back(Element{std::move(pieces[i])});
  c.insert(c.begin() + static_cast<ptrdiff_t>(slot->index) + 1, std::make_move_iterator(rest.begin()),
           std::make_move_iterator(rest.end()));
  PositionsChanged(doc);
  return Ok();
}

}  // namespace skrib::emulator
