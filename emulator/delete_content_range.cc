#include <string>

#include "emulator/appliers.h"

namespace skrib::emulator {
namespace {

const char kPartial[] = "Invalid deletion range. Cannot delete a part of a table or a table of contents.";
const char kNewlineBefore[] =
    "Invalid deletion range. Cannot delete the newline before a table, a table of contents or a section break "
    "without deleting the element.";
const char kFinalNewline[] = "The range cannot include the newline character at the end of the segment.";

std::vector<int64_t> Starts(const Content& c, int64_t base) {
  std::vector<int64_t> starts;
  for (const Element& e : c) {
    starts.push_back(base);
    base += e.Length();
  }
  return starts;
}

size_t ElementAt(const std::vector<int64_t>& starts, int64_t pos) {
  size_t i = 0;
  while (i + 1 < starts.size() && starts[i + 1] <= pos) ++i;
  return i;
}

std::vector<Unit> Slice(const std::vector<Unit>& units, int64_t from_offset, int64_t to_offset) {
  // Offsets are known to fall on unit boundaries (checked with the range).
  std::vector<Unit> out;
  int64_t pos = 0;
  for (const Unit& u : units) {
    if (pos >= from_offset && pos < to_offset) out.push_back(u);
    pos += u.width();
  }
  return out;
}

Result<void> DeleteIn(Content& c, int64_t base, Range r, MergeStyleMode mode);

// A range that lies within one table: allowed only inside a single cell.
Result<void> DeleteInTable(Table& t, int64_t table_start, Range r, MergeStyleMode mode) {
  int64_t pos = table_start + 1;
  for (auto& row : t.rows) {
    pos += 1;
    for (TableCell& cell : row) {
      int64_t content_start = pos + 1;
      int64_t content_end = content_start + ContentLength(cell.content);
      if (r.start >= content_start && r.end <= content_end) return DeleteIn(cell.content, content_start, r, mode);
      pos = content_end;
    }
  }
  return Fail(kPartial);
}

Result<void> DeleteIn(Content& c, int64_t base, Range r, MergeStyleMode mode) {
  int64_t end = base + ContentLength(c);
  if (r.end >= end) return Fail(kFinalNewline);
  std::vector<int64_t> starts = Starts(c, base);
  size_t a = ElementAt(starts, r.start);
  size_t b = ElementAt(starts, r.end);

  if (a == b) {
    if (Paragraph* p = c[a].paragraph()) {
      std::vector<Unit> kept = Slice(p->units, 0, r.start - starts[a]);
      std::vector<Unit> tail = Slice(p->units, r.end - starts[a], INT64_MAX);
      kept.insert(kept.end(), tail.begin(), tail.end());
      p->units = std::move(kept);
      return Ok();
    }
    if (Table* t = c[a].table()) return DeleteInTable(*t, starts[a], r, mode);
    return Fail(kPartial);
  }

  if (!c[a].IsParagraph() && r.start != starts[a]) return Fail(kPartial);
  Paragraph* last = c[b].paragraph();
  if (!last) return Fail(r.end == starts[b] ? kNewlineBefore : kPartial);

  Paragraph* first = c[a].paragraph();
  bool whole_first = !first || r.start == starts[a];
  if (whole_first && r.end == starts[b]) {
    // From one paragraph's start to another's: whole elements go, the
    // paragraph at the end keeps its own style and bullet.
    c.erase(c.begin() + static_cast<ptrdiff_t>(a), c.begin() + static_cast<ptrdiff_t>(b));
    return Ok();
  }
  // Any other range across a newline merges the paragraph holding its start
  // with the one holding its end; which style survives is the document's
  // merge mode.
  Paragraph merged;
  if (first) merged.units = Slice(first->units, 0, r.start - starts[a]);
  std::vector<Unit> tail = Slice(last->units, r.end - starts[b], INT64_MAX);
  merged.units.insert(merged.units.end(), tail.begin(), tail.end());
  const Paragraph& style_from = (mode == MergeStyleMode::kFirst && first) ? *first : *last;
  merged.style = style_from.style;
  merged.bullet = style_from.bullet;
  c[b].value = std::move(merged);
  c.erase(c.begin() + static_cast<ptrdiff_t>(a), c.begin() + static_cast<ptrdiff_t>(b));
  return Ok();
}

}  // namespace

Result<void> ApplyDeleteContentRange(Document& doc, Range r, MergeStyleMode mode) {
  if (auto ok = CheckRange(doc, r); !ok) return ok;
  Result<void> deleted = DeleteIn(doc.body, 0, r, mode);
  PositionsChanged(doc);
  return deleted;
}

}  // namespace skrib::emulator
