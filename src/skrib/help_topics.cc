// `skrib help dialect`: what syncs, where a refusal sends the user, so the
// answer is on the computer that refused rather than in a README the user
// may not have.
#include "skrib/usage.h"

namespace skrib::cli {

namespace {

constexpr std::string_view kDialect =
    "The Markdown that skrib syncs:\n"
    "  headings # to ###### and underlined (=== or ---), paragraphs, horizontal rules (---)\n"
    "  bold (** or __), italic (* or _), bold italic (***), strikethrough (~~), inline code\n"
    "  links: [text](url), <https://...>, and [text][label] with a definition [label]: url\n"
    "  fenced code blocks, quotes of one level\n"
    "  bulleted and numbered lists, nested up to nine levels\n"
    "  pipe tables (real tables in the Doc)\n"
    "  front matter, link definitions, link titles, HTML comments on lines of their own\n"
    "  and lines of only images stay in the file only\n"
    "\n"
    "Everything else (images among text, footnotes, task lists, numbered and\n"
    "bulleted items in one list, nested quotes, headings deeper than ######, ...)\n"
    "goes to the Doc as its own Markdown text: monospace lines under a first line\n"
    "\"markdown:\", the whole list, quote or paragraph that holds it. Edited in the\n"
    "Doc, that text comes back into the file as Markdown, as long as it still\n"
    "reads as one block that needs this form.\n"
    "Refused, with the reason and the place: only text a Doc cannot hold (invalid\n"
    "UTF-8, control characters, private-use characters).\n"
    "\n"
    "Kept pieces: what a Doc's paragraph, heading, list item or quote line holds\n"
    "beyond text (smart chips, pictures in the line, equations, page and column\n"
    "breaks, page numbers, footnote marks, anything newer) stays in the Doc and\n"
    "shows in the file as a placeholder in its place, between \u27e6 and \u27e7:\n"
    "  \u27e6@Jane Doe, jane@example.com\u27e7  \u27e6link: Title, https://...\u27e7  \u27e6date: Dec 18, 2026\u27e7\n"
    "  \u27e6image: description\u27e7  \u27e6equation\u27e7  \u27e6page break\u27e7  \u27e6column break\u27e7\n"
    "  \u27e6page number\u27e7  \u27e6page count\u27e7  \u27e6footnote 2\u27e7  \u27e6doc element\u27e7\n"
    "A table of contents, and a Docs table no pipe table can say (merged cells,\n"
    "lists or pictures in cells), is a placeholder line of its own:\n"
    "  \u27e6table of contents\u27e7  \u27e6table: 3\u00d74, merged cells\u27e7 (rows \u00d7 columns, and why)\n"
    "Keep a placeholder as it is, or delete it whole to delete its piece in the\n"
    "Doc. An edited, copied, moved or newly typed placeholder is refused with its\n"
    "line (\"placeholder changed\"), and nothing is written until it is put back.\n"
    "\n"
    "A Doc syncs when everything else in it has a Markdown form. Refused in a Doc:\n"
    "floating pictures, pieces in a line of code,\n"
    "text between \u27e6 and \u27e7, suggestions not yet accepted, links to headings\n"
    "or bookmarks, superscript and subscript, and struck-through text that is also\n"
    "bold, italic, code or a link.\n"
    "Underline, colours, highlights, fonts, sizes, alignment, borders under text,\n"
    "heading styles on list items and the boxes of a checklist (read as a bulleted\n"
    "list) are left as they are and not synced. Of a Doc of several tabs only the\n"
    "first syncs; the others are never read nor written.\n"
    "A refused Doc place is counted as skrib groups the Doc: a whole list, a run of\n"
    "code or quote lines, or one paragraph.\n";

}  // namespace

std::optional<std::string_view> helpTopic(std::string_view word) {
  if (word == "dialect") return kDialect;
  return std::nullopt;
}

}  // namespace skrib::cli
