#include "mdconv/kept_pieces.h"

#include "base/text.h"

namespace skrib::mdconv {
namespace {

// Characters a viewer could read as Markdown, or that would end the
// placeholder: a space each, as is any white space or control character.
bool blanked(char32_t r) {
  if (r < 0x20 || r == 0x7F) return true;
  switch (r) {
    case '<': case '>': case '*': case '_': case '~': case '[': case ']': case '`': case '\\': case '|':
    case 0x27E6: case 0x27E7:
      return true;
    default:
      return IsUnicodeSpace(r);
  }
}

// `words` made safe to stand between the brackets, its white space
// collapsed and trimmed.
std::string clean(std::string_view words) {
  std::string out;
  bool space = false;
  for (std::string_view s = words; !s.empty();) {
    DecodedRune d = DecodeRune(s);
    if (blanked(d.rune)) {
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out.append(s.data(), d.size);
    }
    s.remove_prefix(d.size);
  }
  return out;
}

// "kind: a, b" with the parts that are there; "kind" alone without any.
std::string labelled(std::string_view kind, std::string_view a, std::string_view b = {}) {
  std::string first = clean(a), second = clean(b);
  if (first.empty()) first.swap(second);
  std::string out(kind);
  if (first.empty()) return out;
  out += ": " + first;
  if (!second.empty()) out += ", " + second;
  return out;
}

std::string autoTextName(std::string_view type) {
  if (type == "PAGE_NUMBER") return "page number";
  if (type == "PAGE_COUNT") return "page count";
  return "auto text";
}

void collect(const std::vector<Inline>& spans, std::vector<std::string>& out) {
  for (const Inline& span : spans) {
    if (span.piece) out.push_back(span.text);
  }
}

bool bracketed(const std::vector<Inline>& spans) {
  for (const Inline& span : spans) {
    if (span.piece) continue;
    const size_t open = span.text.find(kPieceOpen);
    if (open != std::string::npos && span.text.find(kPieceClose, open) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool isKeptPiece(const google::ParagraphElement& e) { return !e.TextRun && !e.HorizontalRule; }

std::string pieceText(const google::ParagraphElement& e) {
  if (e.Person) {
    std::string name = clean(e.Person->Name), email = clean(e.Person->Email);
    if (name.empty() && email.empty()) return "@person";
    if (name.empty() || email.empty()) return "@" + name + email;
    return "@" + name + ", " + email;
  }
  if (e.RichLink) return labelled("link", e.RichLink->Title, e.RichLink->URI);
  if (e.DateElement) return labelled("date", e.DateElement->DisplayText);
  if (e.InlineObject) return labelled("image", e.InlineObject->Description);
  if (e.Equation) return "equation";
  if (e.PageBreak) return "page break";
  if (e.ColumnBreak) return "column break";
  if (e.AutoText) return autoTextName(e.AutoText->Type);
  if (e.FootnoteReference) {
    std::string number = clean(e.FootnoteReference->Number);
    return number.empty() ? "footnote" : "footnote " + number;
  }
  return "doc element";
}

Node blockPiece(std::string text) {
  Node node;
  node.kind = NodeKind::Paragraph;
  Inline& span = node.inlines.emplace_back();
  span.piece = true;
  span.text = clean(text);
  return node;
}

std::optional<Node> tablePiece(const google::Table& table, std::string_view reason) {
  if (table.Rows.empty() || table.Rows[0].Cells.empty()) return std::nullopt;
  for (std::string_view prefix : {"table with ", "table "}) {
    if (reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
  }
  return blockPiece("table: " + std::to_string(table.Rows.size()) + "\u00d7" +
                    std::to_string(table.Rows[0].Cells.size()) + ", " + std::string(reason));
}

bool isPieceText(std::string_view text) {
  return !text.empty() && text.find('\n') == std::string_view::npos && text.find(kPieceOpen) == std::string_view::npos;
}

std::vector<const google::ParagraphElement*> piecesOf(std::span<const google::StructuralElement> elements) {
  std::vector<const google::ParagraphElement*> out;
  for (const google::StructuralElement& s : elements) {
    if (!s.Paragraph) continue;
    for (const google::ParagraphElement& e : s.Paragraph->Elements) {
      if (isKeptPiece(e)) out.push_back(&e);
    }
  }
  return out;
}

std::vector<std::string> placeholdersOf(const Node& node) {
  std::vector<std::string> out;
  collect(node.inlines, out);
  for (const ListItem& item : node.items) collect(item.inlines, out);
  for (const auto& line : node.quoteLines) collect(line, out);
  return out;
}

bool holdsBracketedText(const Node& node) {
  if (bracketed(node.inlines)) return true;
  for (const ListItem& item : node.items) {
    if (bracketed(item.inlines)) return true;
  }
  for (const auto& line : node.quoteLines) {
    if (bracketed(line)) return true;
  }
  return false;
}

KeptPieces keepInOrder(std::span<const google::ParagraphElement* const> doc, std::span<const std::string> file) {
  KeptPieces out;
  size_t d = 0;
  for (size_t f = 0; f < file.size(); ++f) {
    while (d < doc.size() && pieceText(*doc[d]) != file[f]) ++d;
    if (d == doc.size()) {
      out.stray = f;
      return out;
    }
    out.kept.push_back(doc[d++]);
  }
  return out;
}

void putPiecesBack(std::vector<google::StructuralElement>& elements,
                   std::span<const google::ParagraphElement* const> kept, size_t& next) {
  for (google::StructuralElement& s : elements) {
    if (!s.Paragraph) continue;
    for (google::ParagraphElement& e : s.Paragraph->Elements) {
      if (e.Unknown && next < kept.size()) e = *kept[next++];
    }
  }
}

}  // namespace skrib::mdconv
