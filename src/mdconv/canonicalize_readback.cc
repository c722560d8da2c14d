#include "mdconv/canonicalize_readback.h"

#include <array>
#include <vector>

#include "base/text.h"
#include "mdconv/kept_pieces.h"
#include "mdconv/parse.h"

namespace skrib::mdconv::detail {

namespace {

bool has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// Bytes that plain text must not hold, or ("~") not twice in a row.
constexpr auto kPlainStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : std::string_view("[`*_<~")) stops[c] = true;
  return stops;
}();

// No "]" to end it early, nothing stripInlineFully would take out, and no
// "![": an image as a link's text is a badge, which the reader refuses.
bool linkTextReadsBack(std::string_view text) {
  char previous = 0;
  for (char c : text) {
    if (c == ']' || c == '`' || ((c == '*' || c == '_') && previous == c)) return false;
    if (c == '[' && previous == '!') return false;
    previous = c;
  }
  return true;
}

// The spans as written (plain runs merged) read back span for span when the
// reader, standing at the first byte of each span, takes exactly that span:
//   plain   holds no byte that opens a span ("[", "`", "*", "_", "<"), no
//           "~~" (also across neighbouring plain spans), and no "!" right
//           before a link's "[";
//   code    holds no backtick, so its closer is the next one;
//   bold    holds no "*", so the next "**" is its closer;
//   italic  holds a first byte and no "*": "**" would be bold, and the
//           next "*" is its closer;
//   bold italic  holds no "*" and neither starts nor ends with white space,
//           so "***" opens it and the next "***" closes it;
//   struck  holds no "~" and has no "~" right before or after it: with a
//           third tilde the run would be refused;
//   link    text holds no "]" and nothing stripInlineFully would remove
//           ("`", "**", "__"), does not start with "^" (a footnote) or
//           hold "![" (a badge), and the target holds no ")".
// Spans of other shapes (a formatted link, say) are written as something
// else and never qualify.
bool spansReadBack(const std::vector<Inline>& spans) {
  char plainLast = 0;  // last byte of the plain run just written, 0 when none
  for (const Inline& span : spans) {
    const std::string& t = span.text;
    if (!span.link.empty()) {
      if (span.bold || span.italic || span.code || span.strike || plainLast == '!') return false;
      if (t.starts_with('^') || !linkTextReadsBack(t) || has(span.link, ')')) return false;
      plainLast = 0;
    } else if (span.piece) {
      plainLast = 0;
    } else if (span.code) {
      if (span.bold || span.italic || span.strike || has(t, '`')) return false;
      plainLast = 0;
    } else if (span.strike) {
      if (span.bold || span.italic || plainLast == '~' || has(t, '~')) return false;
      // The closing "~~" is what the next span meets.
      plainLast = '~';
    } else if (span.bold && span.italic) {
      if (has(t, '*') || t.empty() || !isTrimmed(t)) return false;
      plainLast = 0;
    } else if (span.bold) {
      if (has(t, '*')) return false;
      plainLast = 0;
    } else if (span.italic) {
      if (t.empty() || has(t, '*')) return false;
      plainLast = 0;
    } else {
      // Most plain text holds none of them: one branch-free pass says so.
      bool any = false;
      for (char c : t) any |= kPlainStops[static_cast<unsigned char>(c)];
      for (size_t k = 0; any && k < t.size(); ++k) {
        if (kPlainStops[static_cast<unsigned char>(t[k])]) {
          if (t[k] != '~' || (k > 0 ? t[k - 1] : plainLast) == '~') return false;
        }
      }
      // Bracketed text would read back as a placeholder.
      if (t.find(kPieceOpen) != std::string::npos) return false;
      if (!t.empty()) plainLast = t.back();
    }
  }
  return true;
}

const std::vector<Inline>& inlinesOf(const ListItem& item) { return item.inlines; }
const std::vector<Inline>& inlinesOf(const std::vector<Inline>& line) { return line; }

// The lines of a list or quote after their fixed prefix, one per entry;
// each line's spans are held to spansReadBack unless `spansShown`.
template <class Entries, class PrefixLength, class Check>
bool linesReadBack(std::string_view rendered, const Entries& entries, PrefixLength prefixLength, Check check,
                   bool spansShown) {
  // The first line must not open a table before it is seen as a list or
  // quote; later lines are judged by the block's own rule only.
  if (entries.empty() || opensTable(rendered)) return false;
  for (const auto& entry : entries) {
    size_t end = rendered.find('\n');
    std::string_view line = rendered.substr(0, end);
    if (prefixLength(entry) > line.size()) return false;
    std::string_view text = line.substr(prefixLength(entry));
    if (!isTrimmed(text) || !check(text) || (!spansShown && !spansReadBack(inlinesOf(entry)))) return false;
    rendered.remove_prefix(end == std::string_view::npos ? rendered.size() : end + 1);
  }
  return true;
}

}  // namespace

bool opensTable(std::string_view rendered) {
  const size_t nl = rendered.find('\n');
  if (nl == std::string_view::npos) return false;
  std::string_view rest = rendered.substr(nl + 1);
  return isTableStart(rendered.substr(0, nl), rest.substr(0, rest.find('\n')));
}

// The trims match white space by its bytes, so a text that starts or ends
// outside ASCII is not decoded to learn that it is not trimmed.
bool isTrimmed(std::string_view text) {
  return !MayNeedTrim(text) || (TrimLeftSpace(text).size() == text.size() && TrimRightSpace(text).size() == text.size());
}

namespace {

bool listOrQuoteReadsBack(const Node& node, std::string_view rendered, bool spansShown) {
  if (node.kind == NodeKind::List) {
    // Markers "- " or "1. " after two spaces a level read back as the same
    // kind and nesting when the reader's levels give each indent its level
    // again; an item text in "[ ]" form would be a task.
    const size_t marker = node.ordered ? 3 : 2;
    ListLevels levels;
    for (const ListItem& item : node.items) {
      if (item.nesting < 0 || item.nesting >= kListLevels || levels.levelOf(2 * item.nesting) != item.nesting) {
        return false;
      }
    }
    return linesReadBack(
        rendered, node.items, [&](const ListItem& item) { return 2 * static_cast<size_t>(item.nesting) + marker; },
        [&](std::string_view text) { return !isTaskItem(text); }, spansShown);
  }
  return linesReadBack(
      rendered, node.quoteLines, [](const std::vector<Inline>&) { return size_t{2}; },
      [](std::string_view text) { return !text.starts_with('>'); }, spansShown);
}

}  // namespace

bool linesStandAsWritten(const Node& node, std::string_view rendered) {
  return (node.kind == NodeKind::List || node.kind == NodeKind::Quote) && listOrQuoteReadsBack(node, rendered, true);
}

bool plainFormReadsBack(const Node& node, std::string_view rendered) {
  switch (node.kind) {
    case NodeKind::Paragraph:
      // Written as one line, which must open a paragraph again and, trimmed,
      // be the same text.
      return !rendered.empty() && isTrimmed(rendered) && opensParagraph(rendered) && spansReadBack(node.inlines);
    case NodeKind::Heading: {
      // "#" to "######" and a space always open a heading; what follows is
      // trimmed by the reader, and an empty one leaves only "#", a paragraph.
      if (node.level < 1 || node.level > 6) return false;
      std::string_view text = rendered.substr(static_cast<size_t>(node.level) + 1);
      return !text.empty() && isTrimmed(text) && spansReadBack(node.inlines);
    }
    case NodeKind::List:
    case NodeKind::Quote:
      return listOrQuoteReadsBack(node, rendered, false);
    case NodeKind::CodeBlock:
      // The reader's code lines were the ones that did not close the fence,
      // and the language was trimmed; written back they read the same.
      return true;
    case NodeKind::Table:
      // Cells were trimmed and cut at every "|", so none holds one or ends
      // in white space; the padded rows split back into the same cells.
      return !node.tableRows.empty();
    case NodeKind::HorizontalRule:
      return true;  // "---" has no other reading
    case NodeKind::Raw:
      // The same lines at the start of a block meet the same rules, which
      // end them where they ended before.
      return true;
  }
  return false;
}

}  // namespace skrib::mdconv::detail
