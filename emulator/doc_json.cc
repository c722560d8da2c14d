#include "emulator/doc_json.h"

#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "emulator/list_presets.h"
#include "emulator/named_ranges.h"

namespace skrib::emulator {
namespace {

struct UnitKeyName {
  UnitKind kind;
  std::string_view key;
};

constexpr UnitKeyName kUnitKeys[] = {
    {UnitKind::kHorizontalRule, "horizontalRule"},
    {UnitKind::kInlineObject, "inlineObjectElement"},
    {UnitKind::kPageBreak, "pageBreak"},
    {UnitKind::kColumnBreak, "columnBreak"},
    {UnitKind::kPerson, "person"},
    {UnitKind::kRichLink, "richLink"},
    {UnitKind::kDateElement, "dateElement"},
    {UnitKind::kFootnoteReference, "footnoteReference"},
    {UnitKind::kEquation, "equation"},
    {UnitKind::kAutoText, "autoText"},
};

// Keys kept as given, by the holder they belong to.
constexpr std::string_view kKeptParagraphKeys[] = {"positionedObjectIds", "suggestedParagraphStyleChanges",
                                                   "suggestedBulletChanges", "suggestedPositionedObjectIds"};
constexpr std::string_view kKeptListKeys[] = {"suggestedInsertionId", "suggestedDeletionIds",
                                              "suggestedListPropertiesChanges"};
constexpr std::string_view kKeptTabKeys[] = {"footnotes", "positionedObjects", "headers", "footers"};
constexpr std::string_view kSuggestionKeys[] = {"suggestedInsertionIds", "suggestedDeletionIds",
                                                "suggestedTextStyleChanges"};

template <size_t N>
bool IsOneOf(std::string_view key, const std::string_view (&keys)[N]) {
  for (std::string_view k : keys) {
    if (k == key) return true;
  }
  return false;
}

// The holder's keys among `keys`, as a JSON object's text ("" for none).
template <size_t N>
std::string Kept(const Json& holder, const std::string_view (&keys)[N]) {
  Json out = Json::object();
  for (std::string_view k : keys) {
    auto it = holder.find(k);
    if (it != holder.end() && !it->is_null()) out[std::string(k)] = *it;
  }
  return out.empty() ? "" : out.dump();
}

Result<UnitSuggestions> ParseSuggestions(const Json& holder, const std::string& where) {
  UnitSuggestions s;
  for (const char* key : {"suggestedInsertionIds", "suggestedDeletionIds"}) {
    if (!holder.contains(key)) continue;
    const Json& ids = holder[key];
    bool ok = ids.is_array();
    for (const Json& id : ids) ok = ok && id.is_string();
    if (!ok) return Fail(where + "." + key + ": must be an array of strings");
    (std::string_view(key) == "suggestedInsertionIds" ? s.insertion_ids : s.deletion_ids) =
        ids.get<std::vector<std::string>>();
  }
  if (holder.contains("suggestedTextStyleChanges")) {
    const Json& changes = holder["suggestedTextStyleChanges"];
    if (!changes.is_object()) return Fail(where + ".suggestedTextStyleChanges: must be an object");
    if (!changes.empty()) s.style_changes = changes.dump();
  }
  return s;
}

void PutRange(Json& j, int64_t start, int64_t end) {
  if (start != 0) j["startIndex"] = start;
  j["endIndex"] = end;
}

Json RenderContent(const Content& content, int64_t& index);

// Text of a JSON object kept as given; "" is the empty object.
Json KeptJson(const std::string& text) {
  if (text.empty()) return Json::object();
  return Json::parse(text);
}

void PutKept(Json& j, const std::string& kept) {
  if (!kept.empty()) j.update(KeptJson(kept));
}

void PutSuggestions(Json& j, const UnitSuggestions& s) {
  if (!s.insertion_ids.empty()) j["suggestedInsertionIds"] = s.insertion_ids;
  if (!s.deletion_ids.empty()) j["suggestedDeletionIds"] = s.deletion_ids;
  if (!s.style_changes.empty()) j["suggestedTextStyleChanges"] = KeptJson(s.style_changes);
}

// The end of the text run starting at unit `i` of `p`: a run holds text of
// one style and one set of suggestions (units that differ only in the named
// ranges holding them are one run).
size_t RunEnd(const Paragraph& p, size_t i) {
  const Unit& u = p.units[i];
  size_t j = i;
  while (j < p.units.size() && p.units[j].kind == UnitKind::kText && p.units[j].style == u.style &&
         (p.units[j].extra == u.extra || p.units[j].suggestions() == u.suggestions())) {
    ++j;
  }
  return j;
}

// The text of units [i, j) of `p`, moving `index` past them.
std::string RunText(const Paragraph& p, size_t i, size_t j, int64_t& index) {
  std::string text;
  for (; i < j; ++i) {
    AppendRune(text, p.units[i].ch);
    index += p.units[i].width();
  }
  return text;
}

Json RenderParagraph(const Paragraph& p, int64_t& index) {
  Json elements = Json::array();
  size_t i = 0;
  while (i < p.units.size()) {
    const Unit& u = p.units[i];
    Json el = Json::object();
    int64_t start = index;
    if (u.kind == UnitKind::kText) {
      size_t j = RunEnd(p, i);
      Json run = {{"content", RunText(p, i, j, index)}, {"textStyle", RenderTextStyle(u.style)}};
      PutSuggestions(run, u.suggestions());
      el["textRun"] = std::move(run);
      i = j;
    } else {
      index += u.width();
      Json inner = KeptJson(u.properties());
      // An equation has no text style of its own in the API; an element of
      // an unknown kind keeps whatever it was given.
      if (u.kind != UnitKind::kEquation && u.kind != UnitKind::kOpaque) inner["textStyle"] = RenderTextStyle(u.style);
      if (u.kind == UnitKind::kInlineObject) inner["inlineObjectId"] = u.object_id();
      PutSuggestions(inner, u.suggestions());
      el[u.kind == UnitKind::kOpaque ? u.extra->key : std::string(UnitKey(u.kind))] = std::move(inner);
      ++i;
    }
    PutRange(el, start, index);
    elements.push_back(std::move(el));
  }
  Json para = {{"elements", elements}, {"paragraphStyle", RenderParagraphStyle(p.style)}};
  if (p.bullet) {
    Json b = {{"listId", p.bullet->list_id}};
    if (p.bullet->nesting_level != 0) b["nestingLevel"] = p.bullet->nesting_level;
    para["bullet"] = b;
  }
  PutKept(para, p.kept);
  return para;
}

Json RenderTable(const Table& t, int64_t& index) {
  index += 1;  // the table's own start
  Json rows = Json::array();
  for (size_t k = 0; k < t.rows.size(); ++k) {
    Json r = Json::object();
    int64_t row_start = index;
    index += 1;
    Json cells = Json::array();
    for (const TableCell& cell : t.rows[k]) {
      Json c = Json::object();
      int64_t cell_start = index;
      index += 1;
      c["content"] = RenderContent(cell.content, index);
      c["tableCellStyle"] = {{"rowSpan", cell.row_span}, {"columnSpan", cell.column_span},
                             {"contentAlignment", "TOP"}};
      PutRange(c, cell_start, index);
      cells.push_back(std::move(c));
    }
    r["tableCells"] = cells;
    // A row style that sets nothing still names its minimum height.
    r["tableRowStyle"] = {{"minRowHeight", {{"unit", "PT"}}}};
    if (int64_t(k) < t.header_rows) r["tableRowStyle"]["tableHeader"] = true;
    PutRange(r, row_start, index);
    rows.push_back(std::move(r));
  }
  index += 1;  // the table's end
  const size_t columns = t.rows.empty() ? 0 : t.rows[0].size();
  Json widths = Json::array();
  for (size_t c = 0; c < columns; ++c) widths.push_back({{"widthType", "EVENLY_DISTRIBUTED"}});
  Json j = {{"tableRows", rows}, {"tableStyle", {{"tableColumnProperties", widths}}}};
  j["rows"] = static_cast<int64_t>(t.rows.size());
  j["columns"] = static_cast<int64_t>(columns);
  return j;
}

Json RenderContent(const Content& content, int64_t& index) {
  Json out = Json::array();
  for (const Element& e : content) {
    Json j = Json::object();
    int64_t start = index;
    if (std::holds_alternative<SectionBreak>(e.value)) {
      index += 1;
      j["sectionBreak"] = {{"sectionStyle",
                            {{"columnSeparatorStyle", "NONE"},
                             {"contentDirection", "LEFT_TO_RIGHT"},
                             {"sectionType", "CONTINUOUS"}}}};
    } else if (const Paragraph* p = e.paragraph()) {
      j["paragraph"] = RenderParagraph(*p, index);
    } else if (const Table* t = e.table()) {
      j["table"] = RenderTable(*t, index);
    } else {
      const auto& toc = std::get<TableOfContents>(e.value);
      index += 1;
      j["tableOfContents"] = {{"content", RenderContent(toc.content, index)}};
      index += 1;
    }
    PutRange(j, start, index);
    out.push_back(std::move(j));
  }
  return out;
}

Json RenderLists(const std::map<std::string, ListDef>& lists) {
  Json out = Json::object();
  for (const auto& [id, def] : lists) {
    Json levels = Json::array();
    for (const NestingLevel& l : def.levels) {
      Json j = {{"bulletAlignment", "START"}, {"textStyle", Json::object()}};
      if (!l.glyph_type.empty()) j["glyphType"] = l.glyph_type;
      if (!l.glyph_symbol.empty()) j["glyphSymbol"] = l.glyph_symbol;
      if (!l.glyph_format.empty()) j["glyphFormat"] = l.glyph_format;
      if (l.start_number != 0) j["startNumber"] = l.start_number;
      j["indentStart"] = Dimension(l.indent_start);
      j["indentFirstLine"] = Dimension(l.indent_first_line);
      levels.push_back(std::move(j));
    }
    out[id] = {{"listProperties", {{"nestingLevels", levels}}}};
    PutKept(out[id], def.kept);
  }
  return out;
}

Json RenderInlineObjects(const std::map<std::string, InlineObject>& objects) {
  Json out = Json::object();
  for (const auto& [id, o] : objects) {
    Json embedded = {{"imageProperties", {{"contentUri", o.content_uri}}},
                     {"size", {{"width", Dimension(o.width)}, {"height", Dimension(o.height)}}}};
    out[id] = {{"objectId", id}, {"inlineObjectProperties", {{"embeddedObject", embedded}}}};
  }
  return out;
}

// ---- parsing ----

struct Parser {
  Document doc;

  static std::string At(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

  Result<TextStyle> Style(const Json& holder, const std::string& where) {
    if (!holder.contains("textStyle")) return TextStyle{};
    auto s = ParseTextStyle(holder["textStyle"], false);
    if (!s) return Fail(where + ".textStyle: " + s.error().message());
    return s;
  }

  Result<Paragraph> ParseParagraph(const Json& j, const std::string& where) {
    if (!j.is_object()) return Fail(where + ": must be an object");
    Paragraph p;
    if (j.contains("paragraphStyle")) {
      auto s = ParseParagraphStyle(j["paragraphStyle"], false);
      if (!s) return Fail(where + ".paragraphStyle: " + s.error().message());
      p.style = *s;
    }
    if (j.contains("bullet")) {
      const Json& b = j["bullet"];
      if (!b.is_object() || !b.contains("listId") || !b["listId"].is_string()) {
        return Fail(where + ".bullet: needs a listId");
      }
      Bullet bullet{b["listId"].get<std::string>(), 0};
      auto level = IndexField(b, "nestingLevel");
      if (!level || *level < 0 || *level >= kListLevels) return Fail(where + ".bullet.nestingLevel: must be 0 to 8");
      bullet.nesting_level = *level;
      if (!doc.lists.contains(bullet.list_id)) {
        return Fail(where + ".bullet: list " + Quote(bullet.list_id) + " is not defined in lists");
      }
      p.bullet = bullet;
    }
    const Json empty = Json::array();
    const Json& elements = j.contains("elements") ? j["elements"] : empty;
    if (!elements.is_array()) return Fail(where + ".elements: must be an array");
    for (size_t i = 0; i < elements.size(); ++i) {
      const Json& el = elements[i];
      std::string ew = At(where + ".elements", i);
      if (!el.is_object()) return Fail(ew + ": must be an object");
      if (el.contains("textRun")) {
        const Json& run = el["textRun"];
        if (!run.is_object() || (run.contains("content") && !run["content"].is_string())) {
          return Fail(ew + ".textRun: content must be a string");
        }
        auto style = Style(run, ew + ".textRun");
        if (!style) return Fail(style.error());
        auto suggestions = ParseSuggestions(run, ew + ".textRun");
        if (!suggestions) return Fail(suggestions.error());
        const Shared<TextStyle> shared_style(*style);
        UnitExtra run_extra;
        run_extra.suggestions = *suggestions;
        const Shared<UnitExtra> extra(run_extra);
        std::string_view text;
        if (run.contains("content")) text = run["content"].get_ref<const std::string&>();
        while (!text.empty()) {
          DecodedRune r = DecodeRune(text);
          text.remove_prefix(r.size);
          if (!p.units.empty() && p.units.back().IsNewline()) {
            return Fail(ew + ".textRun: a newline may only end the paragraph");
          }
          p.units.push_back(Unit::Char(r.rune, shared_style));
          p.units.back().extra = extra;
        }
        continue;
      }
      const UnitKeyName* found = nullptr;
      for (const UnitKeyName& k : kUnitKeys) {
        if (el.contains(k.key)) found = &k;
      }
      // A kind the emulator does not know is kept under its own key: the
      // element's one key besides its indices.
      std::string key = found ? std::string(found->key) : "";
      for (auto& [k, v] : el.items()) {
        if (!found && k != "startIndex" && k != "endIndex") key = k;
      }
      if (key.empty()) return Fail(ew + ": needs textRun or another element kind");
      const UnitKind kind = found ? found->kind : UnitKind::kOpaque;
      const Json* inner = &el[key];
      const std::string iw = ew + "." + key;
      if (!inner->is_object()) return Fail(iw + ": must be an object");
      if (!p.units.empty() && p.units.back().IsNewline()) {
        return Fail(ew + ": a newline may only end the paragraph");
      }
      auto style = Style(*inner, ew);
      if (!style) return Fail(style.error());
      auto suggestions = ParseSuggestions(*inner, iw);
      if (!suggestions) return Fail(suggestions.error());
      Unit u = Unit::Object(kind, *style);
      UnitExtra extra;
      extra.suggestions = *suggestions;
      Json properties = Json::object();
      for (auto& [k, v] : inner->items()) {
        if ((k != "textStyle" || kind == UnitKind::kOpaque) && k != "inlineObjectId" && !IsOneOf(k, kSuggestionKeys)) {
          properties[k] = v;
        }
      }
      if (!properties.empty()) extra.properties = properties.dump();
      if (kind == UnitKind::kOpaque) extra.key = key;
      // The width the Doc gave the element, where it gave one.
      if (el.contains("startIndex") && el.contains("endIndex") && el["startIndex"].is_number_integer() &&
          el["endIndex"].is_number_integer() && el["endIndex"].get<int64_t>() > el["startIndex"].get<int64_t>()) {
        extra.span = el["endIndex"].get<int64_t>() - el["startIndex"].get<int64_t>();
      }
      if (kind == UnitKind::kInlineObject) {
        if (!inner->contains("inlineObjectId") || !(*inner)["inlineObjectId"].is_string() ||
            !doc.inline_objects.contains((*inner)["inlineObjectId"].get<std::string>())) {
          return Fail(ew + ": inlineObjectId must name an entry of inlineObjects");
        }
        extra.object_id = (*inner)["inlineObjectId"].get<std::string>();
      }
      u.extra = extra;
      p.units.push_back(std::move(u));
    }
    if (p.units.empty() || !p.units.back().IsNewline()) {
      Shared<TextStyle> style = p.units.empty() ? Shared<TextStyle>() : p.units.back().style;
      p.units.push_back(Unit::Char(U'\n', style));
    }
    p.kept = Kept(j, kKeptParagraphKeys);
    return p;
  }

  Result<Content> ParseContent(const Json& content, const std::string& where, bool body) {
    if (!content.is_array()) return Fail(where + ": must be an array");
    Content out;
    for (size_t i = 0; i < content.size(); ++i) {
      const Json& e = content[i];
      std::string ew = At(where, i);
      if (!e.is_object()) return Fail(ew + ": must be an object");
      int kinds = e.contains("paragraph") + e.contains("sectionBreak") + e.contains("table") +
                  e.contains("tableOfContents");
      if (kinds != 1) return Fail(ew + ": needs exactly one of paragraph, sectionBreak, table, tableOfContents");
      if (e.contains("paragraph")) {
        auto p = ParseParagraph(e["paragraph"], ew + ".paragraph");
        if (!p) return Fail(p.error());
        out.push_back(Element{std::move(*p)});
      } else if (e.contains("sectionBreak")) {
        if (!body) return Fail(ew + ": a section break may only stand in the body");
        if (!out.empty() && !out.back().IsParagraph()) return Fail(ew + ": a section break must follow a paragraph");
        out.push_back(Element{SectionBreak{}});
      } else if (e.contains("table")) {
        auto t = ParseTable(e["table"], ew + ".table");
        if (!t) return Fail(t.error());
        if (out.empty() || !out.back().IsParagraph()) return Fail(ew + ": a table must follow a paragraph");
        out.push_back(Element{std::move(*t)});
      } else {
        const Json& toc = e["tableOfContents"];
        auto inner = ParseContent(toc.is_object() && toc.contains("content") ? toc["content"] : Json::array(),
                                  ew + ".tableOfContents.content", false);
        if (!inner) return Fail(inner.error());
        if (out.empty() || !out.back().IsParagraph()) return Fail(ew + ": a table of contents must follow a paragraph");
        if (inner->empty()) inner->push_back(Element{MakeParagraph(U"")});
        out.push_back(Element{TableOfContents{std::move(*inner)}});
      }
    }
    if (body) {
      if (out.empty() || !std::holds_alternative<SectionBreak>(out.front().value)) {
        out.insert(out.begin(), Element{SectionBreak{}});
      }
      if (out.size() == 1) out.push_back(Element{MakeParagraph(U"")});
    } else if (out.empty()) {
      out.push_back(Element{MakeParagraph(U"")});
    }
    if (!out.back().IsParagraph()) return Fail(where + ": must end with a paragraph");
    return out;
  }

  Result<Table> ParseTable(const Json& j, const std::string& where) {
    if (!j.is_object() || !j.contains("tableRows") || !j["tableRows"].is_array() || j["tableRows"].empty()) {
      return Fail(where + ": needs at least one of tableRows");
    }
    Table t;
    const Json& rows = j["tableRows"];
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string rw = At(where + ".tableRows", r);
      const Json& row = rows[r];
      if (!row.is_object() || !row.contains("tableCells") || !row["tableCells"].is_array() ||
          row["tableCells"].empty()) {
        return Fail(rw + ": needs at least one of tableCells");
      }
      std::vector<TableCell> cells;
      for (size_t c = 0; c < row["tableCells"].size(); ++c) {
        const Json& cell = row["tableCells"][c];
        std::string cw = At(rw + ".tableCells", c);
        if (!cell.is_object()) return Fail(cw + ": must be an object");
        auto content = ParseContent(cell.contains("content") ? cell["content"] : Json::array(), cw + ".content", false);
        if (!content) return Fail(content.error());
        TableCell parsed{std::move(*content)};
        if (cell.contains("tableCellStyle") && cell["tableCellStyle"].is_object()) {
          const Json& style = cell["tableCellStyle"];
          if (style.contains("rowSpan") && style["rowSpan"].is_number_integer()) parsed.row_span = style["rowSpan"];
          if (style.contains("columnSpan") && style["columnSpan"].is_number_integer()) {
            parsed.column_span = style["columnSpan"];
          }
        }
        cells.push_back(std::move(parsed));
      }
      if (!t.rows.empty() && cells.size() != t.rows[0].size()) return Fail(rw + ": rows must have equal cell counts");
      // Header rows are pinned from the top, so only a leading run counts.
      const bool header = row.contains("tableRowStyle") && row["tableRowStyle"].is_object() &&
                          row["tableRowStyle"].value("tableHeader", false);
      if (header && t.header_rows == int64_t(t.rows.size())) ++t.header_rows;
      t.rows.push_back(std::move(cells));
    }
    return t;
  }

  Result<void> ParseLists(const Json& lists) {
    if (!lists.is_object()) return Fail("lists: must be an object");
    for (auto& [id, l] : lists.items()) {
      std::string where = "lists." + id;
      const Json* levels = nullptr;
      if (l.is_object() && l.contains("listProperties") && l["listProperties"].is_object() &&
          l["listProperties"].contains("nestingLevels")) {
        levels = &l["listProperties"]["nestingLevels"];
      }
      if (!levels || !levels->is_array() || levels->empty() || levels->size() > kListLevels) {
        return Fail(where + ": needs listProperties.nestingLevels with 1 to 9 levels");
      }
      ListDef def;
      for (size_t i = 0; i < levels->size(); ++i) {
        const Json& lv = (*levels)[i];
        std::string lw = At(where + ".nestingLevels", i);
        if (!lv.is_object()) return Fail(lw + ": must be an object");
        NestingLevel n;
        n.start_number = 0;
        for (auto& [k, v] : lv.items()) {
          if ((k == "glyphType" || k == "glyphSymbol" || k == "glyphFormat") && v.is_string()) {
            (k == "glyphType" ? n.glyph_type : k == "glyphSymbol" ? n.glyph_symbol : n.glyph_format) = v.get<std::string>();
          } else if (k == "startNumber" && v.is_number_integer()) {
            n.start_number = v.get<int64_t>();
          } else if (k == "indentStart" || k == "indentFirstLine") {
            auto d = ParseDimension(v);
            if (!d) return Fail(lw + "." + k + ": " + d.error().message());
            (k == "indentStart" ? n.indent_start : n.indent_first_line) = *d;
          }
        }
        def.levels.push_back(std::move(n));
      }
      def.preset = InferPreset(def.levels);
      def.kept = Kept(l, kKeptListKeys);
      doc.lists[id] = std::move(def);
    }
    return Ok();
  }

  Result<void> ParseInlineObjects(const Json& objects) {
    if (!objects.is_object()) return Fail("inlineObjects: must be an object");
    for (auto& [id, o] : objects.items()) {
      InlineObject obj;
      const Json* embedded = nullptr;
      if (o.is_object() && o.contains("inlineObjectProperties") && o["inlineObjectProperties"].is_object() &&
          o["inlineObjectProperties"].contains("embeddedObject")) {
        embedded = &o["inlineObjectProperties"]["embeddedObject"];
      }
      if (embedded && embedded->is_object()) {
        if (embedded->contains("imageProperties") && (*embedded)["imageProperties"].is_object() &&
            (*embedded)["imageProperties"].contains("contentUri") &&
            (*embedded)["imageProperties"]["contentUri"].is_string()) {
          obj.content_uri = (*embedded)["imageProperties"]["contentUri"].get<std::string>();
        }
        if (embedded->contains("size") && (*embedded)["size"].is_object()) {
          const Json& size = (*embedded)["size"];
          for (const char* key : {"width", "height"}) {
            if (!size.contains(key)) continue;
            auto d = ParseDimension(size[key]);
            if (!d) return Fail("inlineObjects." + id + ".size." + key + ": " + d.error().message());
            (std::string_view(key) == "width" ? obj.width : obj.height) = *d;
          }
        }
      }
      doc.inline_objects[id] = std::move(obj);
    }
    return Ok();
  }
};

// The content of one tab, as "body" and its maps.
// A tab's JSON with `content` as its body's content.
Json RenderTab(Json content, const std::map<std::string, ListDef>& lists,
               const std::map<std::string, InlineObject>& inline_objects, const std::string& kept) {
  Json tab = {{"body", {{"content", std::move(content)}}}};
  if (!lists.empty()) tab["lists"] = RenderLists(lists);
  if (!inline_objects.empty()) tab["inlineObjects"] = RenderInlineObjects(inline_objects);
  PutKept(tab, kept);
  return tab;
}

Json TabEntry(const std::string& id, const std::string& title, int64_t index, Json content) {
  Json props = {{"tabId", id}, {"title", title}};
  if (index != 0) props["index"] = index;
  return {{"tabProperties", props}, {"documentTab", std::move(content)}};
}

// The maps and body of one tab's JSON (a documentTab, or a legacy document).
Result<void> ParseTab(Parser& parser, const Json& tab, const std::string& where) {
  if (tab.contains("lists")) {
    if (auto ok = parser.ParseLists(tab["lists"]); !ok) return Fail(where + ok.error().message());
  }
  if (tab.contains("inlineObjects")) {
    if (auto ok = parser.ParseInlineObjects(tab["inlineObjects"]); !ok) return Fail(where + ok.error().message());
  }
  Json content = Json::array();
  if (tab.contains("body")) {
    const Json& body = tab["body"];
    if (!body.is_object()) return Fail(where + "body: must be an object");
    if (body.contains("content")) content = body["content"];
  }
  auto parsed = parser.ParseContent(content, where + "body.content", true);
  if (!parsed) return Fail(parsed.error());
  parser.doc.body = std::move(*parsed);
  parser.doc.kept = Kept(tab, kKeptTabKeys);
  if (tab.contains("namedRanges")) {
    if (auto ok = ParseNamedRanges(parser.doc, tab["namedRanges"]); !ok) return Fail(where + ok.error().message());
  }
  return Ok();
}

}  // namespace

std::string_view UnitKey(UnitKind kind) {
  for (const UnitKeyName& k : kUnitKeys) {
    if (k.kind == kind) return k.key;
  }
  return "textRun";
}

namespace {

// The document's JSON with each tab's body content made by `content`.
template <class ContentFn>
Json RenderDocumentWith(const Document& doc, RenderOptions options, ContentFn content) {
  Json tab = RenderTab(content(doc.body), doc.lists, doc.inline_objects, doc.kept);
  if (Json ranges = RenderNamedRanges(doc); !ranges.empty()) tab["namedRanges"] = std::move(ranges);
  Json j = {{"documentId", doc.id}, {"title", doc.title}, {"suggestionsViewMode", "SUGGESTIONS_INLINE"}};
  if (options.revision) j["revisionId"] = options.reported_revision.empty() ? doc.revision : options.reported_revision;
  if (options.tabs) {
    j["tabs"] = Json::array({TabEntry(doc.tab_id, doc.tab_title, 0, std::move(tab))});
    for (size_t i = 0; i < doc.more_tabs.size(); ++i) {
      const Tab& t = doc.more_tabs[i];
      j["tabs"].push_back(TabEntry(t.id, t.title, static_cast<int64_t>(i + 1),
                                   RenderTab(content(t.body), t.lists, t.inline_objects, t.kept)));
    }
  } else {
    j.update(tab);
  }
  return j;
}

// ---- the same JSON as text, without the tree ----
//
// A large Doc's tree of JSON values takes hundreds of bytes per character
// and most of the time of a read. Paragraphs, which hold nearly all of a
// Doc, are written straight to text instead; what surrounds them is small
// and still built as values, dumped with a marker where the written text
// goes, and the marker then replaced. The text is the tree's dump exactly:
// keys in the tree's (sorted) order, numbers and strings as it writes them.

// Replaces markers in dumped JSON with text written elsewhere.
class Splicer {
 public:
  // A marker string value to put in the tree where `text` goes.
  Json Mark(std::string text) {
    texts_.push_back(std::move(text));
    return Json(std::string(kTag) + std::to_string(texts_.size() - 1) + std::string(kTag));
  }

  // `dumped` with every marker replaced, or nothing when a marker is not
  // found exactly once (a string of the document happens to hold one).
  std::optional<std::string> Apply(const std::string& dumped) const {
    std::string out;
    out.reserve(dumped.size() + Size());
    size_t from = 0;
    for (size_t i = 0; i < texts_.size(); ++i) {
      const std::string marker = Json(std::string(kTag) + std::to_string(i) + std::string(kTag)).dump();
      size_t at = dumped.find(marker, from);
      if (at == std::string::npos || dumped.find(marker, at + 1) != std::string::npos) return std::nullopt;
      out.append(dumped, from, at - from);
      out += texts_[i];
      from = at + marker.size();
    }
    out.append(dumped, from);
    return out;
  }

 private:
  static constexpr std::string_view kTag = "\x01spliced\x01";
  size_t Size() const {
    size_t n = 0;
    for (const std::string& t : texts_) n += t.size();
    return n;
  }
  std::vector<std::string> texts_;
};

class ContentWriter {
 public:
  // The JSON text of `content` starting at `index`, as RenderContent's dump.
  std::string Write(const Content& content, int64_t index) {
    std::string out;
    WriteContent(content, index, out);
    return out;
  }

 private:
  static void PutIndex(std::string& out, const char* key, int64_t v) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(v);
  }

  const std::string& StyleText(const Shared<TextStyle>& style) {
    auto [it, fresh] = styles_.try_emplace(&*style);
    if (fresh) it->second = RenderTextStyle(*style).dump();
    return it->second;
  }

  void WriteContent(const Content& content, int64_t& index, std::string& out) {
    out += '[';
    for (size_t i = 0; i < content.size(); ++i) {
      if (i > 0) out += ',';
      const Element& e = content[i];
      const Paragraph* p = e.paragraph();
      if (!p) {
        // Section breaks, tables and tables of contents are few and small.
        out += RenderContent(Content{e}, index)[0].dump();
        continue;
      }
      int64_t start = index;
      std::string paragraph = WriteParagraph(*p, index);
      PutIndex(out.append("{"), "endIndex", index);
      out += ",\"paragraph\":";
      out += paragraph;
      if (start != 0) PutIndex(out.append(","), "startIndex", start);
      out += '}';
    }
    out += ']';
  }

  std::string WriteParagraph(const Paragraph& p, int64_t& index) {
    const int64_t start = index;
    std::string elements = "[";
    size_t i = 0;
    while (i < p.units.size()) {
      const Unit& u = p.units[i];
      if (elements.size() > 1) elements += ',';
      int64_t from = index;
      if (u.kind != UnitKind::kText || !u.suggestions().insertion_ids.empty() ||
          !u.suggestions().deletion_ids.empty() || !u.suggestions().style_changes.empty()) {
        // Elements that are not text, and text with suggestions, are rare:
        // the tree writes them.
        Paragraph one;
        size_t j = u.kind == UnitKind::kText ? RunEnd(p, i) : i + 1;
        one.units.assign(p.units.begin() + static_cast<ptrdiff_t>(i), p.units.begin() + static_cast<ptrdiff_t>(j));
        elements += RenderParagraph(one, index)["elements"][0].dump();
        i = j;
        continue;
      }
      size_t j = RunEnd(p, i);
      std::string text = RunText(p, i, j, index);
      PutIndex(elements.append("{"), "endIndex", index);
      if (from != 0) PutIndex(elements.append(","), "startIndex", from);
      elements += ",\"textRun\":{\"content\":";
      elements += Json(std::move(text)).dump();
      elements += ",\"textStyle\":";
      elements += StyleText(u.style);
      elements += "}}";
      i = j;
    }
    elements += ']';

    Paragraph shell;
    shell.style = p.style;
    shell.bullet = p.bullet;
    shell.kept = p.kept;
    int64_t unused = start;
    Json tree = RenderParagraph(shell, unused);
    Splicer splicer;
    tree["elements"] = splicer.Mark(std::move(elements));
    if (auto spliced = splicer.Apply(tree.dump())) return std::move(*spliced);
    int64_t again = start;
    return RenderParagraph(p, again).dump();
  }

  std::unordered_map<const TextStyle*, std::string> styles_;
};

}  // namespace

Json RenderDocument(const Document& doc, RenderOptions options) {
  return RenderDocumentWith(doc, options, [](const Content& body) {
    int64_t index = 0;
    return RenderContent(body, index);
  });
}

std::string RenderDocumentText(const Document& doc, RenderOptions options) {
  Splicer splicer;
  ContentWriter writer;
  Json tree = RenderDocumentWith(doc, options, [&](const Content& body) { return splicer.Mark(writer.Write(body, 0)); });
  if (auto spliced = splicer.Apply(tree.dump())) return std::move(*spliced);
  return RenderDocument(doc, options).dump();
}

Result<Document> ParseDocument(const Json& j) {
  if (!j.is_object()) return Fail("document: must be an object");
  if (!j.contains("tabs") || j.contains("body")) {
    Parser parser;
    if (auto ok = ParseTab(parser, j, ""); !ok) return Fail(ok.error());
    return std::move(parser.doc);
  }
  const Json& tabs = j["tabs"];
  if (!tabs.is_array() || tabs.empty()) return Fail("tabs: needs a first tab with documentTab");
  Document doc;
  for (size_t i = 0; i < tabs.size(); ++i) {
    const std::string where = "tabs[" + std::to_string(i) + "]";
    const Json& tab = tabs[i];
    if (!tab.is_object() || !tab.contains("documentTab") || !tab["documentTab"].is_object()) {
      return Fail(where + ": needs documentTab");
    }
    if (tab.contains("childTabs")) return Fail(where + ".childTabs: the emulator models top-level tabs only");
    Parser parser;
    if (auto ok = ParseTab(parser, tab["documentTab"], where + ".documentTab."); !ok) return Fail(ok.error());
    std::string id = "t." + std::to_string(i), title = "Tab " + std::to_string(i + 1);
    if (tab.contains("tabProperties") && tab["tabProperties"].is_object()) {
      const Json& props = tab["tabProperties"];
      if (props.contains("tabId") && props["tabId"].is_string()) id = props["tabId"].get<std::string>();
      if (props.contains("title") && props["title"].is_string()) title = props["title"].get<std::string>();
    }
    if (i == 0) {
      doc = std::move(parser.doc);
      doc.tab_id = id;
      doc.tab_title = title;
    } else {
      doc.more_tabs.push_back(Tab{id, title, std::move(parser.doc.body), std::move(parser.doc.lists),
                                  std::move(parser.doc.inline_objects), std::move(parser.doc.kept)});
    }
  }
  return doc;
}

}  // namespace skrib::emulator
