// Small builders for Docs documents in tests: paragraphs as the Docs API
// returns them (the newline as a run of its own, plain runs with an empty
// style), and a document whose positions are counted the service's way.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "google/document.h"

namespace skrib::testutil {

inline google::TextStyle Plain() { return google::TextStyle{}; }
inline google::TextStyle Bold() {
  google::TextStyle s;
  s.Bold = true;
  return s;
}
inline google::TextStyle Italic() {
  google::TextStyle s;
  s.Italic = true;
  return s;
}
inline google::TextStyle Mono() {
  google::TextStyle s;
  s.WeightedFontFamily = google::WeightedFontFamily{std::string(google::kMonospaceFont)};
  return s;
}
inline google::TextStyle LinkTo(std::string url) {
  google::TextStyle s;
  s.Link = google::Link{std::move(url)};
  return s;
}

inline google::ParagraphElement R(std::string text, google::TextStyle style = Plain()) {
  google::ParagraphElement e;
  e.TextRun = google::TextRun{std::move(text), std::move(style)};
  return e;
}

// A paragraph of the given runs; `newline` is the style of its newline run.
inline google::Paragraph Para(std::vector<google::ParagraphElement> runs, std::string named = "NORMAL_TEXT",
                              google::TextStyle newline = Plain()) {
  google::Paragraph p;
  p.Elements = std::move(runs);
  p.Elements.push_back(R("\n", std::move(newline)));
  p.ParagraphStyle = google::ParagraphStyle{std::move(named), std::nullopt, std::nullopt, {}};
  return p;
}
inline google::Paragraph P(std::string text) { return Para({R(std::move(text))}); }
inline google::Paragraph Empty() { return Para({}); }
inline google::Paragraph Heading(int level, std::string text) {
  return Para({R(std::move(text))}, "HEADING_" + std::to_string(level));
}
inline google::Paragraph Item(std::string list, int64_t nesting, std::string text) {
  google::Paragraph p = P(std::move(text));
  p.Bullet = google::Bullet{std::move(list), nesting};
  return p;
}
inline google::Paragraph Code(std::string line) {
  if (line.empty()) return Para({}, "NORMAL_TEXT", Mono());
  return Para({R(std::move(line), Mono())});
}
inline google::Paragraph Indented(google::Paragraph p, double magnitude = 36) {
  p.ParagraphStyle->IndentStart = google::Dimension{magnitude, "PT"};
  return p;
}
inline google::Paragraph QuoteLine(std::string text) { return Indented(P(std::move(text))); }

inline google::StructuralElement El(google::Paragraph p) {
  google::StructuralElement e;
  e.Paragraph = std::move(p);
  return e;
}
// A table taking `size` positions.
inline google::StructuralElement TableEl(int64_t size) {
  google::StructuralElement e;
  e.Table = google::Table{};
  e.EndIndex = size;
  return e;
}
// A table of one cell per entry, each cell holding its paragraphs, taking
// the positions the service counts for it (positions inside it are left 0).
inline google::StructuralElement TableOf(std::vector<std::vector<std::vector<google::Paragraph>>> rows) {
  google::StructuralElement e;
  google::Table& t = e.Table.emplace();
  int64_t size = 2;
  for (auto& row : rows) {
    google::TableRow& r = t.Rows.emplace_back();
    size += 1;
    for (auto& cell : row) {
      google::TableCell& c = r.Cells.emplace_back();
      size += 1;
      for (google::Paragraph& p : cell) {
        for (const google::ParagraphElement& pe : p.Elements) size += pe.TextRun ? Utf16Length(pe.TextRun->Content) : 1;
        c.Content.push_back(El(std::move(p)));
      }
    }
  }
  e.EndIndex = size;
  return e;
}
// The same with one paragraph per cell.
inline google::StructuralElement TableEl(std::vector<std::vector<google::Paragraph>> rows) {
  std::vector<std::vector<std::vector<google::Paragraph>>> cells;
  for (auto& row : rows) {
    auto& r = cells.emplace_back();
    for (google::Paragraph& p : row) r.push_back({std::move(p)});
  }
  return TableOf(std::move(cells));
}
inline google::StructuralElement SectionBreakEl() {
  google::StructuralElement e;
  e.SectionBreak = google::SectionBreak{};
  e.EndIndex = 1;
  return e;
}

// A document of a leading section break and the given elements, with every
// position filled in. Non-paragraph elements keep their EndIndex as size.
inline google::Document DocOf(std::vector<google::StructuralElement> elements) {
  google::Document doc;
  doc.DocumentID = "doc";
  doc.Body.emplace();
  elements.insert(elements.begin(), SectionBreakEl());
  int64_t pos = 0;
  for (google::StructuralElement& e : elements) {
    e.StartIndex = pos;
    if (!e.Paragraph) {
      pos += e.EndIndex;
    } else {
      for (google::ParagraphElement& pe : e.Paragraph->Elements) {
        pe.StartIndex = pos;
        if (pe.TextRun)
          pos += Utf16Length(pe.TextRun->Content);
        else
          pos += 1;
        pe.EndIndex = pos;
      }
    }
    e.EndIndex = pos;
    doc.Body->Content.push_back(std::move(e));
  }
  return doc;
}
inline google::Document Doc(std::vector<google::Paragraph> paragraphs) {
  std::vector<google::StructuralElement> elements;
  for (google::Paragraph& p : paragraphs) elements.push_back(El(std::move(p)));
  return DocOf(std::move(elements));
}

}  // namespace skrib::testutil
