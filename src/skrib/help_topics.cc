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
    "A Doc syncs when everything in it has a Markdown form. Refused in a Doc: Docs\n"
    "tables a pipe table cannot say (merged cells, lists in cells), tables of\n"
    "contents, pictures, smart chips, footnotes, equations, page numbers, breaks,\n"
    "suggestions not yet accepted, links to headings or bookmarks, superscript and\n"
    "subscript, and struck-through text that is also bold, italic, code or a link.\n"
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
