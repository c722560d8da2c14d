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

// A list of strings; a null entry is an empty string.
void readStrings(const json& j, const char* key, std::vector<std::string>& out) {
  const json* v = member(j, key);
  if (!v) return;
  atKey(key, [&] {
    if (!v->is_array()) throw DecodeError{"", std::string("expected an array, found ") + v->type_name()};
    for (const json& item : *v) {
      if (item.is_null()) {
        out.emplace_back();
      } else if (item.is_string()) {
        out.push_back(item.get<std::string>());
      } else {
        throw DecodeError{"", std::string("expected strings, found ") + item.type_name()};
      }
    }
  });
}

// True when the member is a non-empty object, array or string: the service
// leaves empty maps out, but an empty one says nothing either way.
bool hasEntries(const json& j, const char* key) {
  const json* v = member(j, key);
  if (!v) return false;
  if (v->is_object() || v->is_array() || v->is_string()) return !v->empty();
  throw DecodeError{key, std::string("expected an object, found ") + v->type_name()};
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

void decodeLink(const json& j, Link& l) {
  readString(j, "url", l.URL);
  readString(j, "headingId", l.HeadingID);
  readString(j, "bookmarkId", l.BookmarkID);
  readString(j, "tabId", l.TabID);
  // The newer form names the place and its tab in one record.
  auto place = [&](const char* key, std::string& id) {
    const json* v = member(j, key);
    if (!v) return;
    atKey(key, [&] {
      expectObject(*v);
      readString(*v, "id", id);
      readString(*v, "tabId", l.TabID);
    });
  };
  place("heading", l.HeadingID);
  place("bookmark", l.BookmarkID);
}

void decodeTextStyle(const json& j, TextStyle& s) {
  readBool(j, "bold", s.Bold);
  readBool(j, "italic", s.Italic);
  readBool(j, "strikethrough", s.Strikethrough);
  readRecord(j, "weightedFontFamily", s.WeightedFontFamily,
             [](const json& v, WeightedFontFamily& f) { readString(v, "fontFamily", f.FontFamily); });
  readRecord(j, "link", s.Link, decodeLink);
  readRecord(j, "backgroundColor", s.BackgroundColor,
             [](const json& v, OptionalColor& c) { readMarker(v, "color", c.Color); });
  readString(j, "baselineOffset", s.BaselineOffset);
}

void decodeSuggestions(const json& j, Suggestions& s) {
  readStrings(j, "suggestedInsertionIds", s.InsertionIDs);
  readStrings(j, "suggestedDeletionIds", s.DeletionIDs);
  s.StyleChanges = hasEntries(j, "suggestedTextStyleChanges");
}

// A marker element kind: present or not, with the suggestions it carries.
template <class T>
bool readElementKind(const json& j, const char* key, std::optional<T>& out, Suggestions& suggestions) {
  readRecord(j, key, out, [&](const json& v, T&) { decodeSuggestions(v, suggestions); });
  return out.has_value();
}

void decodeParagraphElement(const json& j, ParagraphElement& e) {
  readInt(j, "startIndex", e.StartIndex);
  readInt(j, "endIndex", e.EndIndex);
  readRecord(j, "textRun", e.TextRun, [&e](const json& v, TextRun& r) {
    readString(v, "content", r.Content);
    readRecord(v, "textStyle", r.TextStyle, decodeTextStyle);
    decodeSuggestions(v, e.Suggestions);
  });
  Suggestions& s = e.Suggestions;
  // Every kind is read, not just the first found: an element is refused for
  // any of them.
  bool known = e.TextRun.has_value();
  known |= readElementKind(j, "horizontalRule", e.HorizontalRule, s);
  known |= readElementKind(j, "inlineObjectElement", e.InlineObject, s);
  known |= readElementKind(j, "person", e.Person, s);
  known |= readElementKind(j, "richLink", e.RichLink, s);
  known |= readElementKind(j, "dateElement", e.DateElement, s);
  known |= readElementKind(j, "footnoteReference", e.FootnoteReference, s);
  known |= readElementKind(j, "equation", e.Equation, s);
  known |= readElementKind(j, "autoText", e.AutoText, s);
  known |= readElementKind(j, "pageBreak", e.PageBreak, s);
  known |= readElementKind(j, "columnBreak", e.ColumnBreak, s);
  e.Unknown = !known;
}

void decodeDimension(const json& j, Dimension& d) {
  readDouble(j, "magnitude", d.Magnitude);
  readString(j, "unit", d.Unit);
}

void decodeParagraph(const json& j, Paragraph& p) {
  readList(j, "elements", p.Elements, decodeParagraphElement);
  readRecord(j, "paragraphStyle", p.ParagraphStyle, [](const json& v, ParagraphStyle& s) {
    readString(v, "namedStyleType", s.NamedStyleType);
    readRecord(v, "indentStart", s.IndentStart, decodeDimension);
    readRecord(v, "borderBottom", s.BorderBottom,
               [](const json& b, ParagraphBorder& border) { readRecord(b, "width", border.Width, decodeDimension); });
  });
  readRecord(j, "bullet", p.Bullet, [](const json& v, Bullet& b) {
    readString(v, "listId", b.ListID);
    readInt(v, "nestingLevel", b.NestingLevel);
  });
  readStrings(j, "positionedObjectIds", p.PositionedObjectIDs);
  p.SuggestedChanges = hasEntries(j, "suggestedParagraphStyleChanges") || hasEntries(j, "suggestedBulletChanges") ||
                       hasEntries(j, "suggestedPositionedObjectIds");
}

void decodeStructuralElement(const json& j, StructuralElement& e) {
  readInt(j, "startIndex", e.StartIndex);
  readInt(j, "endIndex", e.EndIndex);
  readRecord(j, "paragraph", e.Paragraph, decodeParagraph);
  readRecord(j, "sectionBreak", e.SectionBreak, [](const json& v, SectionBreak& b) { decodeSuggestions(v, b.Suggestions); });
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
  l.SuggestedChanges = hasEntries(j, "suggestedInsertionId") || hasEntries(j, "suggestedDeletionIds") ||
                       hasEntries(j, "suggestedListPropertiesChanges");
}

// The body and lists of a document, or of one of its tabs.
void decodeContent(const json& j, Document& d) {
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

// Counts the tabs and their child tabs; the first tab's content fills the
// document's own body and lists.
void decodeTabs(const json& tabs, Document& d, bool first) {
  if (!tabs.is_array()) throw DecodeError{"", std::string("expected an array, found ") + tabs.type_name()};
  for (size_t i = 0; i < tabs.size(); ++i) {
    std::string index = "[";
    index += std::to_string(i);
    index += ']';
    atKey(index, [&] {
      const json& tab = tabs[i];
      if (tab.is_null()) return;
      expectObject(tab);
      ++d.TabCount;
      if (first && d.TabCount == 1) {
        if (const json* content = member(tab, "documentTab")) {
          atKey("documentTab", [&] {
            expectObject(*content);
            decodeContent(*content, d);
          });
        }
      }
      if (const json* children = member(tab, "childTabs")) atKey("childTabs", [&] { decodeTabs(*children, d, false); });
    });
  }
}

void decodeDocument(const json& j, Document& d) {
  expectObject(j);
  readString(j, "documentId", d.DocumentID);
  readString(j, "revisionId", d.RevisionID);
  decodeContent(j, d);
  if (const json* tabs = member(j, "tabs")) {
    // With tabs the service leaves the document's own body out; should both
    // come, the body is what the legacy read would sync, and it stays.
    Document fromTabs;
    atKey("tabs", [&] { decodeTabs(*tabs, fromTabs, true); });
    d.TabCount = fromTabs.TabCount;
    if (!d.Body) {
      d.Body = std::move(fromTabs.Body);
      d.Lists = std::move(fromTabs.Lists);
    }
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
