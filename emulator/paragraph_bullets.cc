#include <algorithm>

#include "emulator/appliers.h"
#include "emulator/list_presets.h"

namespace skrib::emulator {
namespace {

// The list of the paragraph right before `first`, when it was made with
// `preset`: new items join it instead of starting a list of their own.
std::optional<std::string> ListToJoin(const Document& doc, const ParagraphSlot& first, std::string_view preset) {
  if (first.index == 0) return std::nullopt;
  const Paragraph* prev = (*first.container)[first.index - 1].paragraph();
  if (!prev || !prev->bullet) return std::nullopt;
  auto it = doc.lists.find(prev->bullet->list_id);
  if (it == doc.lists.end() || it->second.preset != preset) return std::nullopt;
  return it->first;
}

}  // namespace

Result<void> ApplyCreateParagraphBullets(Document& doc, Range r, std::string_view preset, IdSource& ids) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  std::optional<ListDef> def = MakeList(preset);
  if (!def) return Fail("Invalid value at 'bulletPreset', " + std::string(preset));
  std::span<const ParagraphSlot> overlapping = Overlapping(doc, r);
  if (overlapping.empty()) return Ok();
  const size_t first_slot = static_cast<size_t>(overlapping.data() - Paragraphs(doc).data());
  const std::vector<ParagraphSlot> slots(overlapping.begin(), overlapping.end());

  std::string list_id;
  if (auto joined = ListToJoin(doc, slots.front(), preset)) {
    list_id = *joined;
  } else {
    list_id = ids.NewListId();
    doc.lists[list_id] = *def;
  }
  const ListDef& list = doc.lists[list_id];
  // From the last paragraph back, so that removing one paragraph's leading
  // tabs does not move the positions of those still to come.
  for (size_t k = slots.size(); k-- > 0;) {
    Paragraph& p = slots[k].paragraph();
    int64_t tabs = 0;
    while (tabs < kListLevels - 1 && p.units[static_cast<size_t>(tabs)].kind == UnitKind::kText &&
           p.units[static_cast<size_t>(tabs)].ch == U'\t') {
      ++tabs;
    }
    p.units.erase(p.units.begin(), p.units.begin() + tabs);
    if (tabs > 0) ShiftPositions(doc, first_slot + k, -tabs);
    p.bullet = Bullet{list_id, tabs};
    // The service writes the level's indents into the paragraph as well.
    const NestingLevel& level = list.levels[static_cast<size_t>(tabs)];
    p.style.indent_start = level.indent_start;
    p.style.indent_first_line = level.indent_first_line;
  }
  return Ok();
}

Result<void> ApplyDeleteParagraphBullets(Document& doc, Range r) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  for (const ParagraphSlot& s : Overlapping(doc, r)) {
    Paragraph& p = s.paragraph();
    if (!p.bullet) continue;
    // The nesting level stays visible as an indent: 36 PT per level, the
    // outermost included.
    double indent = 36.0 * static_cast<double>(p.bullet->nesting_level + 1);
    p.style.indent_start = indent;
    p.style.indent_first_line = indent;
    p.bullet.reset();
  }
  return Ok();
}

}  // namespace skrib::emulator
