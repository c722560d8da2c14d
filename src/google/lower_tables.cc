// Tables among inserted blocks. The service puts a table in front of a
// paragraph: insertTable at a paragraph's start splits off an empty
// paragraph there and places the table after it. So the paragraphs are
// written first, each table then goes in front of the paragraph that
// follows it, last table first, and its cells are filled last cell first:
// every request meets the positions it was computed for.
//
// A table at index T (its start) with C columns: row r starts at
// T + 1 + r * (1 + 2C), its cell c at that plus 1 + 2c, and the cell's
// paragraph one after the cell's start.
#include "base/text.h"
#include "google/lower.h"

namespace skrib::google {
namespace {

using nlohmann::json;

struct PendingTable {
  const Table* table;
  size_t next;  // the paragraph after it, in the paragraphs written
};

// The final length of an inserted paragraph: its runs' text, the tabs that
// nesting levels are written with being gone once bullets are made.
int64_t writtenLength(const Paragraph& p) {
  int64_t n = 0;
  for (const ParagraphElement& e : p.Elements) {
    if (e.TextRun) n += Utf16Length(e.TextRun->Content);
  }
  return n;
}

StructuralElement plainEmptyParagraph() {
  StructuralElement e;
  e.Paragraph.emplace();
  e.Paragraph->ParagraphStyle.emplace().NamedStyleType = "NORMAL_TEXT";
  e.Paragraph->Elements.emplace_back().TextRun.emplace().Content.push_back('\n');
  return e;
}

// The text of a new cell: its paragraph's runs without the newline, which
// the cell has already.
struct CellText {
  std::string text;
  std::vector<std::pair<int64_t, const TextStyle*>> runs;  // offset in the text (UTF-16), style
  std::vector<int64_t> ends;
  const Paragraph* paragraph = nullptr;
};

CellText cellText(const TableCell& cell) {
  CellText out;
  if (cell.Content.empty() || !cell.Content[0].Paragraph) return out;
  out.paragraph = &*cell.Content[0].Paragraph;
  int64_t pos = 0;
  for (const ParagraphElement& e : out.paragraph->Elements) {
    if (!e.TextRun) continue;
    std::string_view content = e.TextRun->Content;
    if (content.ends_with('\n')) content.remove_suffix(1);
    const int64_t start = pos;
    out.text += content;
    pos += Utf16Length(content);
    if (e.TextRun->TextStyle && start < pos) {
      out.runs.emplace_back(start, &*e.TextRun->TextStyle);
      out.ends.push_back(pos);
    }
  }
  return out;
}

// The runs' own styles of a cell whose paragraph starts at `at`.
void appendRunStyles(int64_t at, const CellText& cell, std::vector<json>& out) {
  for (size_t k = 0; k < cell.runs.size(); ++k) {
    StyleFields f = textStyleFields(*cell.runs[k].second);
    if (f.names.empty()) continue;
    out.push_back(json{{"updateTextStyle",
                        {{"range", rng(at + cell.runs[k].first, at + cell.ends[k])},
                         {"textStyle", f.style},
                         {"fields", joinFields(f.names)}}}});
  }
}

}  // namespace

json tableCellStyleRequest(int64_t start, const Paragraph& p) {
  json style = {{"namedStyleType", "NORMAL_TEXT"}};
  const std::string& align = p.ParagraphStyle ? p.ParagraphStyle->Alignment : std::string();
  if (!align.empty()) style["alignment"] = align;
  return json{{"updateParagraphStyle",
               {{"range", rng(start, start + 1)}, {"paragraphStyle", style}, {"fields", "namedStyleType,alignment"}}}};
}

// The text, every inheritable style reset over it, the runs' own styles,
// the paragraph's named style and alignment.
void fillTableCell(int64_t at, const TableCell& cell, std::vector<json>& out) {
  const CellText text = cellText(cell);
  if (!text.paragraph) return;
  if (!text.text.empty()) {
    const int64_t end = at + Utf16Length(text.text);
    out.push_back(json{{"insertText", {{"location", {{"index", at}}}, {"text", text.text}}}});
    out.push_back(json{{"updateTextStyle",
                        {{"range", rng(at, end)}, {"textStyle", json::object()}, {"fields", kInheritableTextFields}}}});
  }
  appendRunStyles(at, text, out);
  out.push_back(tableCellStyleRequest(at, *text.paragraph));
}

namespace {

// The requests of one table put in front of the paragraph starting at
// `at`; `bulleted` when that paragraph is a list item, whose bullet the
// split-off paragraph in front of the table would keep.
//
// A table is mostly short cells, and a request per cell and per thing done
// to it made a table cost several times its text in requests. So the cells
// get their text alone, last cell first (each insertion meets the positions
// of the empty table), and the styles then go over the whole table at
// once on the final positions: every inheritable text style reset and every
// paragraph made plain text with no alignment (a style update applies to
// every paragraph its range touches, cells included), then what single
// cells hold: an aligned column's alignment and the runs' own styles.
void insertTable(int64_t at, const Table& t, bool bulleted, std::vector<json>& out) {
  const int64_t rows = int64_t(t.Rows.size());
  const int64_t columns = rows ? int64_t(t.Rows[0].Cells.size()) : 0;
  if (rows == 0 || columns == 0) return;
  out.push_back(json{{"insertTable", {{"location", {{"index", at}}}, {"rows", rows}, {"columns", columns}}}});
  // The paragraph split off in front copies the style of the one it came
  // from (a heading, a quote, a code line, a list item); it must read as
  // nothing. Its bullet goes first: removing one leaves the level's indent
  // behind, which the style then clears.
  if (bulleted) out.push_back(json{{"deleteParagraphBullets", {{"range", rng(at, at + 1)}}}});
  out.push_back(paragraphStyleRequest(at, at + 1, ParagraphStyle{"NORMAL_TEXT", std::nullopt, std::nullopt, {}}, true));
  out.push_back(json{{"updateTextStyle", {{"range", rng(at, at + 1)}, {"textStyle", json::object()}, {"fields", kInheritableTextFields}}}});
  const int64_t start = at + 1;
  std::vector<CellText> cells;
  cells.reserve(size_t(rows * columns));
  for (const TableRow& row : t.Rows) {
    for (int64_t c = 0; c < columns; ++c) cells.push_back(size_t(c) < row.Cells.size() ? cellText(row.Cells[size_t(c)]) : CellText{});
  }
  for (int64_t r = rows - 1; r >= 0; --r) {
    const int64_t rowStart = start + 1 + r * (1 + 2 * columns);
    for (int64_t c = columns - 1; c >= 0; --c) {
      const std::string& text = cells[size_t(r * columns + c)].text;
      if (!text.empty()) out.push_back(json{{"insertText", {{"location", {{"index", rowStart + 1 + 2 * c + 1}}}, {"text", text}}}});
    }
  }
  // The final positions: a marker before each row and each cell, the
  // cell's text, its newline.
  std::vector<json> ownStyles;
  int64_t pos = start + 1;
  const int64_t firstParagraph = pos + 2;
  for (int64_t r = 0; r < rows; ++r) {
    ++pos;
    for (int64_t c = 0; c < columns; ++c) {
      ++pos;
      const CellText& cell = cells[size_t(r * columns + c)];
      const std::string& align =
          cell.paragraph && cell.paragraph->ParagraphStyle ? cell.paragraph->ParagraphStyle->Alignment : std::string();
      if (!align.empty()) {
        ownStyles.push_back(json{{"updateParagraphStyle",
                                  {{"range", rng(pos, pos + 1)}, {"paragraphStyle", {{"alignment", align}}}, {"fields", "alignment"}}}});
      }
      appendRunStyles(pos, cell, ownStyles);
      pos += Utf16Length(cell.text) + 1;
    }
  }
  const int64_t lastNewlineEnd = pos;
  out.push_back(json{{"updateTextStyle",
                      {{"range", rng(firstParagraph, lastNewlineEnd)}, {"textStyle", json::object()}, {"fields", kInheritableTextFields}}}});
  out.push_back(json{{"updateParagraphStyle",
                      {{"range", rng(firstParagraph, lastNewlineEnd)},
                       {"paragraphStyle", {{"namedStyleType", "NORMAL_TEXT"}}},
                       {"fields", "namedStyleType,alignment"}}}});
  for (json& request : ownStyles) out.push_back(std::move(request));
  int64_t header = 0;
  while (header < rows && t.Rows[size_t(header)].Header) ++header;
  if (header > 0) {
    out.push_back(json{{"pinTableHeaderRows",
                        {{"tableStartLocation", {{"index", start}}}, {"pinnedHeaderRowsCount", header}}}});
  }
}

}  // namespace

std::vector<json> renderBlocksInsert(int64_t at, std::span<const StructuralElement> elements, InsertMode mode,
                                     const Inherited& from) {
  std::vector<StructuralElement> paragraphs;
  std::vector<PendingTable> tables;
  for (const StructuralElement& e : elements) {
    if (e.Table) {
      tables.push_back({&*e.Table, paragraphs.size()});
    } else if (e.Paragraph) {
      paragraphs.push_back(e);
    }
  }
  if (tables.empty()) return renderInsert(at, elements, mode, from);
  // Outside BeforeParagraph the last new paragraph ends on a newline already
  // there, which nothing may precede: a table at the end gets a paragraph of
  // its own to stand in front of.
  if (tables.back().next == paragraphs.size() && mode != InsertMode::BeforeParagraph) {
    paragraphs.push_back(plainEmptyParagraph());
  }
  std::vector<json> out;
  if (!paragraphs.empty()) out = renderInsert(at, paragraphs, mode, from);
  std::vector<int64_t> starts;
  int64_t pos = mode == InsertMode::AfterParagraph ? at + 1 : at;
  for (const StructuralElement& p : paragraphs) {
    starts.push_back(pos);
    pos += writtenLength(*p.Paragraph);
  }
  for (size_t k = tables.size(); k-- > 0;) {
    const size_t next = tables[k].next;
    const bool followedByNew = next < paragraphs.size();
    const bool bulleted = followedByNew ? paragraphs[next].Paragraph->Bullet.has_value() : from.bullet;
    insertTable(followedByNew ? starts[next] : pos, *tables[k].table, bulleted, out);
  }
  return out;
}

}  // namespace skrib::google
