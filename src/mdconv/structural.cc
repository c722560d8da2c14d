#include "mdconv/structural.h"

#include "google/blocks.h"
#include "google/request.h"
#include "mdconv/canonicalize.h"
#include "mdconv/doc.h"
#include "mdconv/doc_tables.h"
#include "mdconv/raw_text.h"
#include "mdconv/render.h"
#include "mdconv/table_align.h"

namespace skrib::mdconv {
namespace {

using google::ParagraphElement;
using google::StructuralElement;

google::TextStyle monoStyle() {
  google::TextStyle s;
  s.WeightedFontFamily = google::WeightedFontFamily{std::string(google::kMonospaceFont)};
  return s;
}

ParagraphElement textRun(std::string content, std::optional<google::TextStyle> style) {
  ParagraphElement e;
  e.TextRun = google::TextRun{std::move(content), std::move(style)};
  return e;
}

// A paragraph or quote line made of inline code alone would be all
// monospace, which reads back as a line of code. A trailing plain space
// tells it apart: invisible, and the reader trims it away again.
StructuralElement inlineParagraph(const std::vector<Inline>& spans, google::ParagraphStyle style) {
  StructuralElement e = detail::para(inlineRuns(spans), std::move(style));
  if (google::isCodeParagraph(*e.Paragraph)) {
    auto& elements = e.Paragraph->Elements;
    elements.insert(elements.end() - 1, textRun(" ", std::nullopt));
  }
  return e;
}

void appendNode(const Node& node, std::vector<StructuralElement>& out) {
  switch (node.kind) {
    case NodeKind::Heading:
      out.push_back(detail::para(inlineRuns(node.inlines), detail::heading(node.level)));
      return;
    case NodeKind::Paragraph:
      out.push_back(inlineParagraph(node.inlines, detail::normal()));
      return;
    case NodeKind::List:
      for (const ListItem& item : node.items) {
        std::string marker(node.ordered ? google::kOrderedListMarker : google::kBulletListMarker);
        out.push_back(detail::para(inlineRuns(item.inlines), detail::normal(), google::Bullet{marker, item.nesting}));
      }
      return;
    case NodeKind::Raw:
      for (std::string& line : detail::rawDocLines(node)) {
        out.push_back(detail::para({detail::monoRun(std::move(line))}, detail::normal()));
      }
      return;
    case NodeKind::CodeBlock:
      for (std::string& line : detail::codeLines(node)) {
        out.push_back(detail::para({detail::monoRun(std::move(line))}, detail::normal()));
      }
      return;
    case NodeKind::Quote:
      for (const auto& line : node.quoteLines) out.push_back(inlineParagraph(line, detail::quoteStyle()));
      return;
    case NodeKind::HorizontalRule: {
      // The Docs API cannot insert a rule element: an empty paragraph with
      // a bottom border draws the same line, and reads back as a rule.
      google::ParagraphStyle style = detail::normal();
      style.BorderBottom = google::ParagraphBorder{google::kRuleBorderWidth};
      out.push_back(detail::para({}, std::move(style)));
      return;
    }
    case NodeKind::Table:
      if (docsTableHolds(node)) {
        out.push_back(docsTableElement(node));
        return;
      }
      if (!node.tableAlign.empty()) {
        out.push_back(detail::para({detail::monoRun(std::string(kAlignedTableMarker))}, detail::normal()));
      }
      for (std::string& line : detail::splitLines(renderTable(node.tableRows, node.tableAlign))) {
        out.push_back(detail::para({detail::monoRun(std::move(line))}, detail::normal()));
      }
      return;
  }
}

// The run text of a span that stands in a run of its own: text made only of
// zero width spaces (or none, for a formatted span) gets one boundary mark
// more, which the reader takes off again (see google::kBoundaryMark).
std::string runText(std::string_view text) {
  if (text.empty() || google::onlyBoundaryMarks(text)) return std::string(google::kBoundaryMark) + std::string(text);
  return std::string(text);
}

}  // namespace

std::vector<ParagraphElement> inlineRuns(const std::vector<Inline>& given) {
  // Plain spans side by side are one run in a Doc; joined first, every plain
  // span left stands between formatted ones and is a run of its own.
  const std::vector<Inline> spans = detail::asWritten(given);
  std::vector<ParagraphElement> out;
  const Inline* previous = nullptr;  // the last span written, when formatted
  for (const Inline& span : spans) {
    if (span.piece) {
      // A stand-in of no kind: the edit puts the Doc's own piece in its
      // place (kept_pieces.h), and a piece is never written anew.
      previous = nullptr;
      out.emplace_back().Unknown = true;
      continue;
    }
    if (span.plain()) {
      previous = nullptr;
      if (!span.text.empty()) out.push_back(textRun(runText(span.text), std::nullopt));
      continue;
    }
    // Two spans of one format side by side would become one run in the Doc,
    // and an empty span no run at all: boundary marks keep both (see
    // google::kBoundaryMark).
    if (previous && previous->bold == span.bold && previous->italic == span.italic && previous->code == span.code &&
        previous->strike == span.strike && previous->link == span.link) {
      out.push_back(textRun(std::string(google::kBoundaryMark), std::nullopt));
    }
    google::TextStyle style;
    style.Bold = span.bold;
    style.Italic = span.italic;
    style.Strikethrough = span.strike;
    if (span.code) style.WeightedFontFamily = google::WeightedFontFamily{std::string(google::kMonospaceFont)};
    if (!span.link.empty()) style.Link = google::Link{span.link};
    out.push_back(textRun(runText(span.text), std::move(style)));
    previous = &span;
  }
  if (out.empty()) out.push_back(textRun("", std::nullopt));
  return out;
}

std::vector<StructuralElement> nodesToStructural(const std::vector<Node>& nodes) {
  std::vector<StructuralElement> out;
  for (const Node& node : nodes) appendNode(node, out);
  return out;
}

std::vector<std::vector<StructuralElement>> blockGroupsForNodes(const std::vector<Node>& nodes) {
  std::vector<std::vector<StructuralElement>> groups;
  groups.reserve(nodes.size());
  for (const Node& node : nodes) groups.push_back(blockGroupForNode(node));
  return groups;
}

std::vector<StructuralElement> blockGroupForNode(const Node& node) {
  std::vector<StructuralElement> group;
  appendNode(node, group);
  return group;
}

namespace detail {

ParagraphElement newlineRun() { return textRun("\n", std::nullopt); }

ParagraphElement monoRun(std::string line) { return textRun(std::move(line), monoStyle()); }

google::ParagraphStyle normal() { return google::ParagraphStyle{"NORMAL_TEXT", std::nullopt, std::nullopt, {}}; }

google::ParagraphStyle heading(int level) {
  return google::ParagraphStyle{"HEADING_" + std::to_string(level), std::nullopt, std::nullopt, {}};
}

google::ParagraphStyle quoteStyle() { return google::ParagraphStyle{"NORMAL_TEXT", google::Dimension{36, "PT"}, std::nullopt, {}}; }

StructuralElement para(std::vector<ParagraphElement> elements, google::ParagraphStyle style,
                       std::optional<google::Bullet> bullet) {
  StructuralElement e;
  e.Paragraph.emplace();
  e.Paragraph->Elements = std::move(elements);
  e.Paragraph->Elements.push_back(newlineRun());
  e.Paragraph->ParagraphStyle = std::move(style);
  e.Paragraph->Bullet = std::move(bullet);
  return e;
}

StructuralElement separator() { return para({}, normal()); }

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    lines.emplace_back(text.substr(start, nl - start));
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> splitCode(std::string_view codeText) {
  if (codeText.empty()) return {};
  return splitLines(codeText);
}

std::vector<std::string> codeLines(const Node& node) {
  std::vector<std::string> code = splitCode(node.codeText);
  bool marker = !node.lang.empty() ||
                (!code.empty() && (code[0].starts_with(kLanguageMarker) || code[0] == kRawMarker)) ||
                tableFromLines(code).has_value();
  std::vector<std::string> lines;
  if (marker) lines.push_back(std::string(kLanguageMarker) + node.lang);
  for (std::string& line : code) lines.push_back(std::move(line));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace detail

}  // namespace skrib::mdconv
