#include "emulator/named_ranges.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/text.h"

namespace skrib::emulator {
namespace {

// The body's units with their positions, in order; tables' cells included.
template <typename Fn>
void ForEachUnit(const Document& doc, Fn&& fn) {
  for (const ParagraphSlot& slot : Paragraphs(const_cast<Document&>(doc))) {
    int64_t pos = slot.start;
    for (const Unit& u : std::as_const(slot.paragraph()).units) {
      fn(u, pos);
      pos += u.width();
    }
  }
}

// Changes the units in `r`; paragraphs outside it are not touched (their
// units may be shared with another copy of the document).
template <typename Fn>
void EditUnits(Document& doc, Range r, Fn&& fn) {
  for (const ParagraphSlot& slot : Overlapping(doc, r)) {
    int64_t pos = slot.start;
    for (Unit& u : slot.paragraph().units) {
      if (pos >= r.start && pos < r.end) fn(u);
      pos += u.width();
    }
  }
}

bool Holds(const Unit& u, const std::string& id) {
  const std::vector<std::string>& ids = u.named_ranges();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Mark(Document& doc, const std::string& id, Range r) {
  EditUnits(doc, r, [&](Unit& u) {
    if (!Holds(u, id)) u.EditExtra([&](UnitExtra& e) { e.named_ranges.push_back(id); });
  });
}

bool IsHeading(const ParagraphStyle& s) {
  const std::string& n = s.named_style;
  return n.size() == 9 && n.starts_with("HEADING_") && n[8] >= '1' && n[8] <= '6';
}

}  // namespace

Result<std::string> ApplyCreateNamedRange(Document& doc, const std::string& name, Range r, IdSource& ids) {
  int64_t length = Utf16Length(name);
  if (length < 1 || length > 256) return Fail("The name must be between 1 and 256 characters long.");
  if (auto ok = CheckRange(doc, r); !ok) return Fail(ok.error());
  std::string id = ids.NewNamedRangeId();
  doc.named_ranges[id] = name;
  Mark(doc, id, r);
  return id;
}

Result<void> ApplyDeleteNamedRange(Document& doc, const std::string& id, const std::string& name) {
  if (id.empty() == name.empty()) return Fail("Exactly one of namedRangeId and name must be set.");
  std::set<std::string> gone;
  if (!id.empty()) {
    bool present = false;
    ForEachUnit(doc, [&](const Unit& u, int64_t) { present = present || Holds(u, id); });
    if (!present) return Fail("The named range with ID " + id + " was not found.");
    gone.insert(id);
  } else {
    for (const auto& [i, n] : doc.named_ranges) {
      if (n == name) gone.insert(i);
    }
  }
  auto held = [&](const Unit& u) {
    return std::any_of(u.named_ranges().begin(), u.named_ranges().end(),
                       [&](const std::string& i) { return gone.contains(i); });
  };
  for (const ParagraphSlot& slot : Paragraphs(doc)) {
    const UnitList& units = std::as_const(slot.paragraph()).units;
    if (std::none_of(units.begin(), units.end(), held)) continue;
    for (Unit& u : slot.paragraph().units) {
      if (!held(u)) continue;
      u.EditExtra([&](UnitExtra& e) { std::erase_if(e.named_ranges, [&](const std::string& i) { return gone.contains(i); }); });
    }
  }
  for (const std::string& i : gone) doc.named_ranges.erase(i);
  return Ok();
}

Json RenderNamedRanges(const Document& doc) {
  // Each range's pieces: maximal runs of consecutive positions holding it.
  std::map<std::string, std::vector<Range>> pieces;
  ForEachUnit(doc, [&](const Unit& u, int64_t pos) {
    for (const std::string& id : u.named_ranges()) {
      std::vector<Range>& list = pieces[id];
      if (!list.empty() && list.back().end == pos) {
        list.back().end = pos + u.width();
      } else {
        list.push_back(Range{pos, pos + u.width()});
      }
    }
  });
  Json out = Json::object();
  for (const auto& [id, name] : doc.named_ranges) {
    auto it = pieces.find(id);
    if (it == pieces.end()) continue;  // all of its text is gone, and so is the range
    Json ranges = Json::array();
    for (const Range& r : it->second) {
      Json j = {{"endIndex", r.end}};
      if (r.start != 0) j["startIndex"] = r.start;
      ranges.push_back(std::move(j));
    }
    if (!out.contains(name)) out[name] = {{"name", name}, {"namedRanges", Json::array()}};
    out[name]["namedRanges"].push_back({{"namedRangeId", id}, {"name", name}, {"ranges", std::move(ranges)}});
  }
  return out;
}

Result<void> ParseNamedRanges(Document& doc, const Json& j) {
  if (!j.is_object()) return Fail("namedRanges: must be an object");
  for (auto& [key, group] : j.items()) {
    const std::string where = "namedRanges." + key;
    if (!group.is_object() || !group.contains("namedRanges") || !group["namedRanges"].is_array()) {
      return Fail(where + ": needs namedRanges");
    }
    for (const Json& nr : group["namedRanges"]) {
      if (!nr.is_object() || !nr.contains("namedRangeId") || !nr["namedRangeId"].is_string() ||
          !nr.contains("ranges") || !nr["ranges"].is_array()) {
        return Fail(where + ": each needs namedRangeId and ranges");
      }
      std::string id = nr["namedRangeId"].get<std::string>();
      doc.named_ranges[id] = nr.value("name", key);
      for (const Json& r : nr["ranges"]) {
        auto start = IndexField(r, "startIndex");
        auto end = IndexField(r, "endIndex");
        if (!start || !end) return Fail(where + ": " + (!start ? start.error() : end.error()).message());
        Mark(doc, id, Range{*start, *end});
      }
    }
  }
  return Ok();
}

std::vector<std::string> RangesAround(const Unit* before, const Unit& at) {
  std::vector<std::string> out;
  if (!before) return out;
  for (const std::string& id : at.named_ranges()) {
    if (Holds(*before, id)) out.push_back(id);
  }
  return out;
}

void AssignHeadingIds(Document& doc, IdSource& ids) {
  std::span<const ParagraphSlot> slots = Paragraphs(doc);
  std::set<std::string> taken, seen;
  for (const ParagraphSlot& slot : slots) taken.insert(slot.paragraph().style.heading_id);
  for (const ParagraphSlot& slot : slots) {
    ParagraphStyle& s = slot.paragraph().style;
    if (!IsHeading(s)) {
      s.heading_id.clear();
      continue;
    }
    if (s.heading_id.empty() || seen.contains(s.heading_id)) {
      do {
        s.heading_id = ids.NewHeadingId();
      } while (taken.contains(s.heading_id));
      taken.insert(s.heading_id);
    }
    seen.insert(s.heading_id);
  }
}

}  // namespace skrib::emulator
