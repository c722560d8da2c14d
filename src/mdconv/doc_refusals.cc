// What a Doc can hold that the Markdown dialect cannot. Each is refused by
// name, never read past: text read past would come back into the Doc on the
// next local edit of the paragraph without it, deleting it there. Where a
// paragraph is read with its kept pieces (kept_pieces.h), an element that is
// no text is one of them instead.
//
// Styles are another matter: a highlight, a border under text, a heading
// style on a list item, a checklist's boxes belong to the text they style
// and are read as that text. The edits in place never touch them where the
// text stays, so they are not refused.
#include "google/request.h"
#include "mdconv/doc.h"

namespace skrib::mdconv {
namespace {

// The reason for an element that is no text run, or nullptr for a text run.
const char* elementKind(const google::ParagraphElement& e) {
  if (e.HorizontalRule) return kSharedRule;
  if (e.InlineObject) return "image";
  if (e.Person || e.RichLink || e.DateElement) return "smart chip";
  if (e.FootnoteReference) return "footnote";
  if (e.Equation) return "equation";
  if (e.AutoText) return "auto text";
  if (e.PageBreak) return "page break";
  if (e.ColumnBreak) return "column break";
  if (!e.TextRun) return "unknown paragraph element";
  return nullptr;
}

// The run's text without its paragraph's newline: a style that only the
// newline carries shows nowhere.
bool hasText(const google::TextRun& run) {
  std::string_view text = run.Content;
  if (text.ends_with('\n')) text.remove_suffix(1);
  return !text.empty();
}

}  // namespace

std::optional<Unsupported> checkParagraphContent(const google::Paragraph& p, int group, ReadAs as) {
  auto refuse = [group](const char* reason) { return Unsupported{reason, docLoc(group)}; };
  if (!p.PositionedObjectIDs.empty()) return refuse("floating image");
  if (p.SuggestedChanges) return refuse("suggested change");
  for (const google::ParagraphElement& e : p.Elements) {
    if (e.Suggestions.Any()) return refuse("suggested change");
    if (const char* kind = elementKind(e); kind && (e.HorizontalRule || as != ReadAs::WithPieces)) return refuse(kind);
    if (as == ReadAs::Bare || !e.TextRun || !e.TextRun->TextStyle || !hasText(*e.TextRun)) continue;
    const google::TextStyle& s = *e.TextRun->TextStyle;
    if (s.Link && s.Link->URL.empty() && s.Link->IntoTheDoc()) return refuse("link to a heading or bookmark");
    if (s.RaisedOrLowered()) return refuse("superscript or subscript");
  }
  return std::nullopt;
}

std::optional<Unsupported> checkList(const google::Bullet& bullet, const std::map<std::string, google::List>& lists,
                                     int group) {
  auto it = lists.find(bullet.ListID);
  if (it == lists.end()) return std::nullopt;
  if (it->second.SuggestedChanges) return Unsupported{"suggested change", docLoc(group)};
  return std::nullopt;
}

}  // namespace skrib::mdconv
