#include "google/document.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace skrib::google {
namespace {

using nlohmann::json;

// A value of the wrong JSON type. The path is built while the error unwinds,
// so decoding a well-formed document pays nothing for it.
struct DecodeError {
  std::string path;
  std::string what;
};

template <class F>
void atKey(std::string_view key, F&& f) {
  try {
    f();
  } catch (DecodeError& e) {
    e.path = e.path.empty() ? std::string(key) : std::string(key) + (e.path[0] == '[' ? "" : ".") + e.path;
    throw;
  }
}

// The member `key` of object `j`, or nullptr when it is absent or null (both
// leave the field empty).
const json* member(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

void expectObject(const json& j) {
  if (!j.is_object()) throw DecodeError{"", std::string("expected an object, found ") + j.type_name()};
}

void readString(const json& j, const char* key, std::string& out) {
  const json* v = member(j, key);
  if (!v) return;
  if (!v->is_string()) throw DecodeError{key, std::string("expected a string, found ") + v->type_name()};
  out = v->get<std::string>();
}

void readBool(const json& j, const char* key, bool& out) {
  const json* v = member(j, key);
  if (!v) return;
  if (!v->is_boolean()) throw DecodeError{key, std::string("expected a boolean, found ") + v->type_name()};
  out = v->get<bool>();
}

void readInt(const json& j, const char* key, int64_t& out) {
  const json* v = member(j, key);
  if (!v) return;
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<int64_t>();
  } else if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) {
    out = int64_t(v->get<uint64_t>());
  } else {
    throw DecodeError{key, std::string("expected an integer, found ") + v->type_name()};
  }
}

void readDouble(const json& j, const char* key, double& out) {
  const json* v = member(j, key);
  if (!v) return;
  if (!v->is_number()) throw DecodeError{key, std::string("expected a number, found ") + v->type_name()};
  out = v->get<double>();
}

// A record field: absent or null leaves it empty; otherwise it is decoded
// with `decode`. Marker records only need to be objects.
template <class T, class Decode>
void readRecord(const json& j, const char* key, std::optional<T>& out, Decode decode) {
  const json* v = member(j, key);
  if (!v) return;
  atKey(key, [&] {
    expectObject(*v);
    T value{};
    decode(*v, value);
    out = std::move(value);
  });
}

template <class T>
void readMarker(const json& j, const char* key, std::optional<T>& out) {
  readRecord(j, key, out, [](const json&, T&) {});
}

// A list of records; a null entry decodes as an empty record.
template <class T, class Decode>
void readList(const json& j, const char* key, std::vector<T>& out, Decode decode) {
  const json* v = member(j, key);
  if (!v) return;
  atKey(key, [&] {
    if (!v->is_array()) throw DecodeError{"", std::string("expected an array, found ") + v->type_name()};
    out.reserve(v->size());
    for (size_t i = 0; i < v->size(); ++i) {
      std::string index = "[";  // not "[" + ... + "]": g++ 12 warns falsely (-Wrestrict)
      index += std::to_string(i);
      index += ']';
      atKey(index, [&] {
        const json& item = (*v)[i];
        T value{};
        if (!item.is_null()) {
          expectObject(item);
          decode(item, value);
        }
        out.push_back(std::move(value));
      });
    }
  });
}

void decodeTextStyle(const json& j, TextStyle& s) {
  readBool(j, "bold", s.Bold);
  readBool(j, "italic", s.Italic);
  readBool(j, "strikethrough", s.Strikethrough);
  readRecord(j, "weightedFontFamily", s.WeightedFontFamily,
             [](const json& v, WeightedFontFamily& f) { readString(v, "fontFamily", f.FontFamily); });
  readRecord(j, "link", s.Link, [](const json& v, Link& l) { readString(v, "url", l.URL); });
  readRecord(j, "backgroundColor", s.BackgroundColor,
             [](const json& v, OptionalColor& c) { readMarker(v, "color", c.Color); });
}

void decodeParagraphElement(const json& j, ParagraphElement& e) {
  readInt(j, "startIndex", e.StartIndex);
  readInt(j, "endIndex", e.EndIndex);
  readRecord(j, "textRun", e.TextRun, [](const json& v, TextRun& r) {
    readString(v, "content", r.Content);
    readRecord(v, "textStyle", r.TextStyle, decodeTextStyle);
  });
  readMarker(j, "horizontalRule", e.HorizontalRule);
  readMarker(j, "inlineObjectElement", e.InlineObject);
}

void decodeParagraph(const json& j, Paragraph& p) {
  readList(j, "elements", p.Elements, decodeParagraphElement);
  readRecord(j, "paragraphStyle", p.ParagraphStyle, [](const json& v, ParagraphStyle& s) {
    readString(v, "namedStyleType", s.NamedStyleType);
    readRecord(v, "indentStart", s.IndentStart, [](const json& d, Dimension& dim) {
      readDouble(d, "magnitude", dim.Magnitude);
      readString(d, "unit", dim.Unit);
    });
  });
  readRecord(j, "bullet", p.Bullet, [](const json& v, Bullet& b) {
    readString(v, "listId", b.ListID);
    readInt(v, "nestingLevel", b.NestingLevel);
  });
}

void decodeStructuralElement(const json& j, StructuralElement& e) {
  readInt(j, "startIndex", e.StartIndex);
  readInt(j, "endIndex", e.EndIndex);
  readRecord(j, "paragraph", e.Paragraph, decodeParagraph);
  readMarker(j, "sectionBreak", e.SectionBreak);
  readMarker(j, "table", e.Table);
  readMarker(j, "tableOfContents", e.TOC);
}

void decodeList(const json& j, List& l) {
  readRecord(j, "listProperties", l.ListProperties, [](const json& v, ListProperties& p) {
    readList(v, "nestingLevels", p.NestingLevels, [](const json& n, NestingLevel& level) {
      readString(n, "glyphType", level.GlyphType);
      readString(n, "glyphSymbol", level.GlyphSymbol);
    });
  });
}

void decodeDocument(const json& j, Document& d) {
  expectObject(j);
  readString(j, "documentId", d.DocumentID);
  readString(j, "revisionId", d.RevisionID);
  readRecord(j, "body", d.Body,
             [](const json& v, Body& b) { readList(v, "content", b.Content, decodeStructuralElement); });
  if (const json* lists = member(j, "lists")) {
    atKey("lists", [&] {
      expectObject(*lists);
      for (const auto& [id, value] : lists->items()) {
        atKey(id, [&] {
          List list;
          if (!value.is_null()) {
            expectObject(value);
            decodeList(value, list);
          }
          d.Lists.emplace(id, std::move(list));
        });
      }
    });
  }
}

}  // namespace

Result<Document> ParseDocument(std::string_view text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    return Fail(std::string("decode document: ") + e.what());
  }
  Document doc;
  try {
    decodeDocument(j, doc);
  } catch (const DecodeError& e) {
    return Fail("decode document: " + (e.path.empty() ? "" : e.path + ": ") + e.what);
  } catch (const json::exception& e) {
    return Fail(std::string("decode document: ") + e.what());
  }
  return doc;
}

}  // namespace skrib::google
