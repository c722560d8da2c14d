#include "emulator/doc_json.h"

#include "base/text.h"
#include "emulator/list_presets.h"

namespace skrib::emulator {
namespace {

void PutRange(Json& j, int64_t start, int64_t end) {
  if (start != 0) j["startIndex"] = start;
  j["endIndex"] = end;
}

Json RenderContent(const Content& content, int64_t& index);

Json RenderParagraph(const Paragraph& p, int64_t& index) {
  Json elements = Json::array();
  size_t i = 0;
  while (i < p.units.size()) {
    const Unit& u = p.units[i];
    Json el = Json::object();
    int64_t start = index;
    if (u.kind == UnitKind::kText) {
      std::string text;
      size_t j = i;
      while (j < p.units.size() && p.units[j].kind == UnitKind::kText && p.units[j].style == u.style) {
        AppendRune(text, p.units[j].ch);
        index += p.units[j].width();
        ++j;
      }
      el["textRun"] = {{"content", text}, {"textStyle", RenderTextStyle(u.style)}};
      i = j;
    } else {
      index += 1;
      Json inner = {{"textStyle", RenderTextStyle(u.style)}};
      switch (u.kind) {
        case UnitKind::kHorizontalRule: el["horizontalRule"] = inner; break;
        case UnitKind::kPageBreak: el["pageBreak"] = inner; break;
        case UnitKind::kInlineObject:
          inner["inlineObjectId"] = u.object_id;
          el["inlineObjectElement"] = inner;
          break;
        case UnitKind::kText: break;
      }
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
  return para;
}

Json RenderTable(const Table& t, int64_t& index) {
  index += 1;  // the table's own start
  Json rows = Json::array();
  for (const auto& row : t.rows) {
    Json r = Json::object();
    int64_t row_start = index;
    index += 1;
    Json cells = Json::array();
    for (const TableCell& cell : row) {
      Json c = Json::object();
      int64_t cell_start = index;
      index += 1;
      c["content"] = RenderContent(cell.content, index);
      c["tableCellStyle"] = {{"rowSpan", 1}, {"columnSpan", 1}};
      PutRange(c, cell_start, index);
      cells.push_back(std::move(c));
    }
    r["tableCells"] = cells;
    r["tableRowStyle"] = Json::object();
    PutRange(r, row_start, index);
    rows.push_back(std::move(r));
  }
  index += 1;  // the table's end
  Json j = {{"tableRows", rows}, {"tableStyle", Json::object()}};
  j["rows"] = static_cast<int64_t>(t.rows.size());
  j["columns"] = static_cast<int64_t>(t.rows.empty() ? 0 : t.rows[0].size());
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
        std::string_view text;
        if (run.contains("content")) text = run["content"].get_ref<const std::string&>();
        while (!text.empty()) {
          DecodedRune r = DecodeRune(text);
          text.remove_prefix(r.size);
          if (!p.units.empty() && p.units.back().IsNewline()) {
            return Fail(ew + ".textRun: a newline may only end the paragraph");
          }
          p.units.push_back(Unit::Char(r.rune, *style));
        }
        continue;
      }
      UnitKind kind;
      const Json* inner;
      if (el.contains("horizontalRule")) {
        kind = UnitKind::kHorizontalRule, inner = &el["horizontalRule"];
      } else if (el.contains("pageBreak")) {
        kind = UnitKind::kPageBreak, inner = &el["pageBreak"];
      } else if (el.contains("inlineObjectElement")) {
        kind = UnitKind::kInlineObject, inner = &el["inlineObjectElement"];
      } else {
        return Fail(ew + ": the emulator models textRun, horizontalRule, pageBreak and inlineObjectElement only");
      }
      if (!p.units.empty() && p.units.back().IsNewline()) {
        return Fail(ew + ": a newline may only end the paragraph");
      }
      auto style = Style(*inner, ew);
      if (!style) return Fail(style.error());
      Unit u = Unit::Object(kind, *style);
      if (kind == UnitKind::kInlineObject) {
        if (!inner->contains("inlineObjectId") || !(*inner)["inlineObjectId"].is_string() ||
            !doc.inline_objects.contains((*inner)["inlineObjectId"].get<std::string>())) {
          return Fail(ew + ": inlineObjectId must name an entry of inlineObjects");
        }
        u.object_id = (*inner)["inlineObjectId"].get<std::string>();
      }
      p.units.push_back(std::move(u));
    }
    if (p.units.empty() || !p.units.back().IsNewline()) {
      TextStyle style = p.units.empty() ? TextStyle{} : p.units.back().style;
      p.units.push_back(Unit::Char(U'\n', style));
    }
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
        cells.push_back(TableCell{std::move(*content)});
      }
      if (!t.rows.empty() && cells.size() != t.rows[0].size()) return Fail(rw + ": rows must have equal cell counts");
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

}  // namespace

Json RenderDocument(const Document& doc, RenderOptions options) {
  int64_t index = 0;
  Json tab = {{"body", {{"content", RenderContent(doc.body, index)}}}};
  if (!doc.lists.empty()) tab["lists"] = RenderLists(doc.lists);
  if (!doc.inline_objects.empty()) tab["inlineObjects"] = RenderInlineObjects(doc.inline_objects);
  Json j = {{"documentId", doc.id},
            {"title", doc.title},
            {"revisionId", doc.revision},
            {"suggestionsViewMode", "SUGGESTIONS_INLINE"}};
  if (options.tabs) {
    Json props = {{"tabId", "t.0"}, {"title", "Tab 1"}};
    j["tabs"] = Json::array({{{"tabProperties", props}, {"documentTab", tab}}});
  } else {
    j.update(tab);
  }
  return j;
}

Result<Document> ParseDocument(const Json& j) {
  if (!j.is_object()) return Fail("document: must be an object");
  const Json* tab = &j;
  if (j.contains("tabs") && !j.contains("body")) {
    const Json& tabs = j["tabs"];
    if (!tabs.is_array() || tabs.empty() || !tabs[0].is_object() || !tabs[0].contains("documentTab")) {
      return Fail("tabs: needs a first tab with documentTab");
    }
    tab = &tabs[0]["documentTab"];
    if (!tab->is_object()) return Fail("tabs[0].documentTab: must be an object");
  }
  Parser parser;
  if (tab->contains("lists")) {
    if (auto ok = parser.ParseLists((*tab)["lists"]); !ok) return Fail(ok.error());
  }
  if (tab->contains("inlineObjects")) {
    if (auto ok = parser.ParseInlineObjects((*tab)["inlineObjects"]); !ok) return Fail(ok.error());
  }
  Json content = Json::array();
  if (tab->contains("body")) {
    const Json& body = (*tab)["body"];
    if (!body.is_object()) return Fail("body: must be an object");
    if (body.contains("content")) content = body["content"];
  }
  auto parsed = parser.ParseContent(content, "body.content", true);
  if (!parsed) return Fail(parsed.error());
  parser.doc.body = std::move(*parsed);
  return std::move(parser.doc);
}

}  // namespace skrib::emulator
