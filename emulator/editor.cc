#include "emulator/editor.h"

#include <algorithm>

#include "emulator/appliers.h"
#include "emulator/list_presets.h"
#include "emulator/named_ranges.h"
#include "emulator/positions.h"
#include "emulator/tables.h"

namespace skrib::emulator {
namespace {

constexpr const char* kAllFields = "*";

Result<int64_t> Int(const Json& e, const char* key, bool required = true, int64_t fallback = 0) {
  if (!e.contains(key)) {
    if (required) return Fail(std::string("needs ") + key);
    return fallback;
  }
  if (!e[key].is_number_integer()) return Fail(std::string(key) + " must be an integer");
  return e[key].get<int64_t>();
}

Result<Range> RangeOf(const Json& e) {
  auto s = Int(e, "startIndex");
  if (!s) return Fail(s.error());
  auto t = Int(e, "endIndex");
  if (!t) return Fail(t.error());
  return Range{*s, *t};
}

// The fields a person sets are the keys they give.
std::string KeysAsFields(const Json& style) {
  std::string fields;
  for (auto& [k, v] : style.items()) fields += (fields.empty() ? "" : ",") + k;
  return fields;
}

// The editor's table grid offers up to 50 rows and 20 columns.
Result<void> InsertTable(Document& doc, int64_t index, int64_t rows, int64_t columns, InsertStyleMode mode) {
  if (rows < 1 || rows > 50 || columns < 1 || columns > 20) return Fail("rows must be 1 to 50 and columns 1 to 20");
  return ApplyInsertTable(doc, index, rows, columns, mode);
}

constexpr const char* kActions[] = {"insertText",   "deleteText",          "setTextStyle",        "clearTextStyle",
                                    "setParagraphStyle", "clearParagraphStyle", "makeList",     "removeList",
                                    "insertTable",  "insertImage",         "insertHorizontalRule", "insertPageBreak",
                                    "createNamedRange"};

Result<void> ApplyEdit(Document& doc, const std::string& action, const Json& e, Modes modes, IdSource& ids) {
  if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions)) {
    return Fail("unknown action");
  }
  if (action == "insertText") {
    auto i = Int(e, "index");
    if (!i) return Fail(i.error());
    if (!e.contains("text") || !e["text"].is_string()) return Fail("needs text");
    return ApplyInsertText(doc, *i, e["text"].get<std::string>(), modes.insert_style);
  }
  if (action == "insertTable" || action == "insertImage" || action == "insertHorizontalRule" ||
      action == "insertPageBreak") {
    auto i = Int(e, "index");
    if (!i) return Fail(i.error());
    if (action == "insertTable") {
      auto rows = Int(e, "rows", false, 2);
      auto cols = Int(e, "columns", false, 2);
      if (!rows || !cols) return Fail(!rows ? rows.error() : cols.error());
      return InsertTable(doc, *i, *rows, *cols, modes.insert_style);
    }
    if (action == "insertImage") {
      InlineObject obj;
      obj.content_uri = e.contains("uri") && e["uri"].is_string() ? e["uri"].get<std::string>()
                                                                  : "https://lh3.googleusercontent.com/emulated-image";
      obj.width = e.contains("width") && e["width"].is_number() ? e["width"].get<double>() : 100;
      obj.height = e.contains("height") && e["height"].is_number() ? e["height"].get<double>() : 100;
      std::string id = ids.NewObjectId();
      if (auto ok = ApplyInsertUnit(doc, *i, UnitKind::kInlineObject, id, modes.insert_style); !ok) return ok;
      doc.inline_objects[id] = obj;
      return Ok();
    }
    return ApplyInsertUnit(doc, *i, action == "insertPageBreak" ? UnitKind::kPageBreak : UnitKind::kHorizontalRule,
                           "", modes.insert_style);
  }
  auto r = RangeOf(e);
  if (!r) return Fail(r.error());
  if (action == "deleteText") return ApplyDeleteContentRange(doc, *r, modes.merge_style);
  if (action == "createNamedRange") {
    // A person's comment, as tests stand it in: anchored to the text it covers.
    auto id = ApplyCreateNamedRange(doc, e.value("name", std::string("comment")), *r, ids);
    if (!id) return Fail(id.error());
    return Ok();
  }
  if (action == "setTextStyle" || action == "clearTextStyle") {
    Json style = action == "clearTextStyle" ? Json::object() : e.value("textStyle", Json::object());
    auto parsed = ParseTextStyle(style, true);
    if (!parsed) return Fail(parsed.error());
    auto fields = ParseTextFields(action == "clearTextStyle" ? Json(kAllFields) : Json(KeysAsFields(style)));
    if (!fields) return Fail(fields.error());
    return ApplyUpdateTextStyle(doc, *r, *parsed, *fields);
  }
  if (action == "setParagraphStyle" || action == "clearParagraphStyle") {
    Json style = action == "clearParagraphStyle" ? Json::object() : e.value("paragraphStyle", Json::object());
    auto parsed = ParseParagraphStyle(style, true);
    if (!parsed) return Fail(parsed.error());
    auto fields =
        ParseParagraphFields(action == "clearParagraphStyle" ? Json(kAllFields) : Json(KeysAsFields(style)));
    if (!fields) return Fail(fields.error());
    return ApplyUpdateParagraphStyle(doc, *r, *parsed, *fields);
  }
  if (action == "makeList") {
    std::string preset = e.value("preset", std::string("BULLET_DISC_CIRCLE_SQUARE"));
    return ApplyCreateParagraphBullets(doc, *r, preset, ids);
  }
  if (action == "removeList") {
    // In the editor the list button takes the list's indent away as well,
    // unlike deleteParagraphBullets of the API.
    if (auto ok = CheckRange(doc, *r); !ok) return ok;
    for (const ParagraphSlot& s : Paragraphs(doc)) {
      Paragraph& p = s.paragraph();
      if (s.start >= r->end || s.end() <= r->start || !p.bullet) continue;
      p.bullet.reset();
      p.style.indent_start.reset();
      p.style.indent_first_line.reset();
    }
    return Ok();
  }
  return Fail("unknown action");
}

}  // namespace

Result<void> ApplyEdits(Document& doc, const Json& edits, Modes modes, IdSource& ids) {
  Json list = edits.is_array() ? edits : Json::array({edits});
  if (list.empty()) return Fail("no edits given");
  Document work = doc;
  KeptPositions positions(work);
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& e = list[i];
    std::string where = "edits[" + std::to_string(i) + "]";
    if (!e.is_object() || !e.contains("action") || !e["action"].is_string()) return Fail(where + ": needs an action");
    std::string action = e["action"].get<std::string>();
    if (auto ok = ApplyEdit(work, action, e, modes, ids); !ok) {
      return Fail(where + " (" + action + "): " + ok.error().message());
    }
  }
  DropUnusedLists(work);
  AssignHeadingIds(work, ids);
  doc = std::move(work);
  return Ok();
}

}  // namespace skrib::emulator
