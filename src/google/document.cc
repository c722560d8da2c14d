#include "google/document.h"

#include <string>

#include "google/field_reader.h"

namespace skrib::google {
namespace {

using json::Fields;

void linkFields(Link& l, Fields& f) {
  f.String("url", l.URL);
  f.String("headingId", l.HeadingID);
  f.String("bookmarkId", l.BookmarkID);
  f.String("tabId", l.TabID);
  // The newer form names the place and its tab in one record.
  f.Object("heading", [&l](Fields& p) {
    p.String("id", l.HeadingID);
    p.String("tabId", l.TabID);
  });
  f.Object("bookmark", [&l](Fields& p) {
    p.String("id", l.BookmarkID);
    p.String("tabId", l.TabID);
  });
}

void textStyleFields(TextStyle& s, Fields& f) {
  f.Bool("bold", s.Bold);
  f.Bool("italic", s.Italic);
  f.Bool("strikethrough", s.Strikethrough);
  f.Record("weightedFontFamily", s.WeightedFontFamily,
           [](WeightedFontFamily& w, Fields& g) { g.String("fontFamily", w.FontFamily); });
  f.Record("link", s.Link, linkFields);
  f.Record("backgroundColor", s.BackgroundColor, [](OptionalColor& c, Fields& g) { g.Marker("color", c.Color); });
  f.String("baselineOffset", s.BaselineOffset);
}

void suggestionFields(Suggestions& s, Fields& f) {
  f.Strings("suggestedInsertionIds", s.InsertionIDs);
  f.Strings("suggestedDeletionIds", s.DeletionIDs);
  f.Entries("suggestedTextStyleChanges", s.StyleChanges);
}

// An element kind: present or not, with the suggestions it carries and
// what the file shows of it.
template <class T, class Own = void (*)(T&, Fields&)>
void elementKind(Fields& f, std::string_view name, std::optional<T>& out, Suggestions& s,
                 Own own = [](T&, Fields&) {}) {
  f.Record(name, out, [&s, own](T& t, Fields& g) {
    suggestionFields(s, g);
    own(t, g);
  });
}

// Every kind is read, not just the first found: an element is refused for
// any of them. Whether it holds a kind at all is settled once the whole
// element is read (see markUnknown).
void paragraphElementFields(ParagraphElement& e, Fields& f) {
  f.Int("startIndex", e.StartIndex);
  f.Int("endIndex", e.EndIndex);
  f.Record("textRun", e.TextRun, [&e](TextRun& r, Fields& g) {
    g.String("content", r.Content);
    g.Record("textStyle", r.TextStyle, textStyleFields);
    suggestionFields(e.Suggestions, g);
  });
  Suggestions& s = e.Suggestions;
  elementKind(f, "horizontalRule", e.HorizontalRule, s);
  elementKind(f, "inlineObjectElement", e.InlineObject, s,
              [](InlineObject& o, Fields& g) { g.String("inlineObjectId", o.ObjectID); });
  elementKind(f, "person", e.Person, s, [](Person& p, Fields& g) {
    g.Object("personProperties", [&p](Fields& h) {
      h.String("name", p.Name);
      h.String("email", p.Email);
    });
  });
  elementKind(f, "richLink", e.RichLink, s, [](RichLink& l, Fields& g) {
    g.Object("richLinkProperties", [&l](Fields& h) {
      h.String("title", l.Title);
      h.String("uri", l.URI);
    });
  });
  elementKind(f, "dateElement", e.DateElement, s, [](DateElement& d, Fields& g) {
    g.Object("dateElementProperties", [&d](Fields& h) { h.String("displayText", d.DisplayText); });
  });
  elementKind(f, "footnoteReference", e.FootnoteReference, s,
              [](FootnoteReference& r, Fields& g) { g.String("footnoteNumber", r.Number); });
  elementKind(f, "equation", e.Equation, s);
  elementKind(f, "autoText", e.AutoText, s, [](AutoText& a, Fields& g) { g.String("type", a.Type); });
  elementKind(f, "pageBreak", e.PageBreak, s);
  elementKind(f, "columnBreak", e.ColumnBreak, s);
}

bool holdsAKind(const ParagraphElement& e) {
  return e.TextRun || e.HorizontalRule || e.InlineObject || e.Person || e.RichLink || e.DateElement ||
         e.FootnoteReference || e.Equation || e.AutoText || e.PageBreak || e.ColumnBreak;
}

void dimensionFields(Dimension& d, Fields& f) {
  f.Double("magnitude", d.Magnitude);
  f.String("unit", d.Unit);
}

void paragraphStyleFields(ParagraphStyle& s, Fields& f) {
  f.String("namedStyleType", s.NamedStyleType);
  f.String("alignment", s.Alignment);
  f.Record("indentStart", s.IndentStart, dimensionFields);
  f.Record("borderBottom", s.BorderBottom,
           [](ParagraphBorder& b, Fields& g) { g.Record("width", b.Width, dimensionFields); });
}

void paragraphFields(Paragraph& p, Fields& f) {
  f.List("elements", p.Elements, paragraphElementFields);
  f.Record("paragraphStyle", p.ParagraphStyle, paragraphStyleFields);
  f.Record("bullet", p.Bullet, [](Bullet& b, Fields& g) {
    g.String("listId", b.ListID);
    g.Int("nestingLevel", b.NestingLevel);
  });
  f.Strings("positionedObjectIds", p.PositionedObjectIDs);
  f.Entries("suggestedParagraphStyleChanges", p.SuggestedChanges);
  f.Entries("suggestedBulletChanges", p.SuggestedChanges);
  f.Entries("suggestedPositionedObjectIds", p.SuggestedChanges);
}

void structuralElementFields(StructuralElement& e, Fields& f);

void tableCellFields(TableCell& c, Fields& f) {
  f.Int("startIndex", c.StartIndex);
  f.Int("endIndex", c.EndIndex);
  f.List("content", c.Content, structuralElementFields);
  f.Object("tableCellStyle", [&c](Fields& g) {
    g.Int("rowSpan", c.RowSpan);
    g.Int("columnSpan", c.ColumnSpan);
  });
}

void tableFields(Table& t, Fields& f) {
  f.List("tableRows", t.Rows, [](TableRow& r, Fields& g) {
    g.Int("startIndex", r.StartIndex);
    g.Int("endIndex", r.EndIndex);
    g.List("tableCells", r.Cells, tableCellFields);
    g.Object("tableRowStyle", [&r](Fields& h) { h.Bool("tableHeader", r.Header); });
  });
}

void structuralElementFields(StructuralElement& e, Fields& f) {
  f.Int("startIndex", e.StartIndex);
  f.Int("endIndex", e.EndIndex);
  f.Record("paragraph", e.Paragraph, paragraphFields);
  f.Record("sectionBreak", e.SectionBreak, [](SectionBreak& b, Fields& g) { suggestionFields(b.Suggestions, g); });
  f.Record("table", e.Table, tableFields);
  f.Marker("tableOfContents", e.TOC);
}

void listFields(List& l, Fields& f) {
  f.Record("listProperties", l.ListProperties, [](ListProperties& p, Fields& g) {
    g.List("nestingLevels", p.NestingLevels, [](NestingLevel& n, Fields& h) {
      h.String("glyphType", n.GlyphType);
      h.String("glyphSymbol", n.GlyphSymbol);
    });
  });
  f.Entries("suggestedInsertionId", l.SuggestedChanges);
  f.Entries("suggestedDeletionIds", l.SuggestedChanges);
  f.Entries("suggestedListPropertiesChanges", l.SuggestedChanges);
}

// The body and lists of a document, or of one of its tabs.
void contentFields(Document& d, Fields& f) {
  f.Record("body", d.Body, [](Body& b, Fields& g) { g.List("content", b.Content, structuralElementFields); });
  f.Map("lists", d.Lists, listFields);
  f.Map("inlineObjects", d.InlineObjects, [](EmbeddedObject& o, Fields& g) {
    g.Object("inlineObjectProperties", [&o](Fields& h) {
      h.Object("embeddedObject", [&o](Fields& e) {
        e.String("description", o.Description);
        e.String("title", o.Title);
      });
    });
  });
}

// What the tabs hold: the first tab's content, and every tab counted,
// nested ones too.
struct tabsRead {
  bool present = false;
  Document first;
  int count = 0;
};

json::Sink tabSink(tabsRead& t, bool topLevel) {
  // The first tab is the first one of the top level that is not null; the
  // tabs before it in the text (and their children) would have been counted.
  const bool first = topLevel && t.count == 0;
  return json::Sink::object(
      [&t, first](Fields& f) {
        if (first) f.Object("documentTab", [&t](Fields& g) { contentFields(t.first, g); });
        f.Array("childTabs", [&t] { return tabSink(t, false); });
      },
      [&t] { ++t.count; });
}

// Marks the paragraph elements of no known kind, gives each image the
// words of its object (which may come after the body), and gives back the
// slack of lists that grew by doubling, table cells included.
void settle(std::vector<StructuralElement>& content, const std::map<std::string, EmbeddedObject>& objects) {
  for (StructuralElement& e : content) {
    if (e.Table) {
      for (TableRow& row : e.Table->Rows) {
        for (TableCell& cell : row.Cells) settle(cell.Content, objects);
      }
    }
    if (!e.Paragraph) continue;
    e.Paragraph->Elements.shrink_to_fit();
    for (ParagraphElement& el : e.Paragraph->Elements) {
      el.Unknown = !holdsAKind(el);
      if (!el.InlineObject) continue;
      auto it = objects.find(el.InlineObject->ObjectID);
      if (it == objects.end()) continue;
      const EmbeddedObject& o = it->second;
      el.InlineObject->Description = o.Description.empty() ? o.Title : o.Description;
    }
  }
}

// Either form of the text: both decode through the same field lists.
template <class Text>
Result<Document> parseDocument(Text& text) {
  Document doc;
  tabsRead tabs;
  auto decoded = json::Decode(text, json::Into(doc, [&tabs](Document& d, Fields& f) {
                                f.String("documentId", d.DocumentID);
                                f.String("revisionId", d.RevisionID);
                                contentFields(d, f);
                                if (f.key() == "tabs") {
                                  f.Bind(json::Sink::array([&tabs] { return tabSink(tabs, true); },
                                                           [&tabs] { tabs.present = true; }));
                                }
                              }));
  if (!decoded) return Fail("decode document: " + decoded.error().message());
  if (tabs.present) {
    // With tabs the service leaves the document's own body out; should both
    // come, the body is what the legacy read would sync, and it stays.
    doc.TabCount = tabs.count;
    if (!doc.Body) {
      doc.Body = std::move(tabs.first.Body);
      doc.Lists = std::move(tabs.first.Lists);
      doc.InlineObjects = std::move(tabs.first.InlineObjects);
    }
  }
  if (doc.Body) {
    // The lists grew by doubling as they arrived; a large Doc is held through
    // the whole reconcile, so its slack is given back once here.
    doc.Body->Content.shrink_to_fit();
    settle(doc.Body->Content, doc.InlineObjects);
  }
  return doc;
}

}  // namespace

Result<Document> ParseDocument(std::string_view text) { return parseDocument(text); }

Result<Document> ParseDocument(std::istream& text) { return parseDocument(text); }

bool TableCell::operator==(const TableCell& o) const {
  if (StartIndex != o.StartIndex || EndIndex != o.EndIndex || RowSpan != o.RowSpan || ColumnSpan != o.ColumnSpan ||
      Content.size() != o.Content.size()) {
    return false;
  }
  for (size_t i = 0; i < Content.size(); ++i) {
    if (!(Content[i] == o.Content[i])) return false;
  }
  return true;
}

}  // namespace skrib::google
