#include "mdconv/canonicalize_direct.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "mdconv/canonicalize.h"
#include "mdconv/canonicalize_readback.h"
#include "mdconv/doc_tables.h"
#include "mdconv/image_lines.h"
#include "mdconv/inline.h"
#include "mdconv/parse.h"
#include "mdconv/render.h"
#include "mdconv/kept_pieces.h"
#include "mdconv/table_align.h"

namespace skrib::mdconv::detail {

namespace {

using Lines = std::span<const std::string_view>;
constexpr size_t kNone = std::string_view::npos;

// The bytes at which the inline scan applies a rule; every other byte is
// plain text to both.
constexpr auto kRuleStarts = [] {
  std::array<bool, 256> starts{};
  for (unsigned char c : std::string_view("!~[`*_<")) starts[c] = true;
  return starts;
}();

// The first byte at or after `from` at which a rule applies; t.size() when
// none. Prose runs tens of bytes between markers, so sixteen are compared
// at once where the machine has the instructions for it.
size_t nextRuleStart(std::string_view t, size_t from) {
  const size_t n = t.size();
  size_t p = from;
#ifdef __SSE2__
  const __m128i bang = _mm_set1_epi8('!'), tilde = _mm_set1_epi8('~'), bracket = _mm_set1_epi8('[');
  const __m128i tick = _mm_set1_epi8('`'), star = _mm_set1_epi8('*'), underscore = _mm_set1_epi8('_');
  const __m128i angle = _mm_set1_epi8('<');
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, bang), _mm_cmpeq_epi8(v, tilde));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, tick)));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, star), _mm_cmpeq_epi8(v, underscore)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, angle));
    if (const int mask = _mm_movemask_epi8(hit)) return p + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (p < n && !kRuleStarts[static_cast<unsigned char>(t[p])]) ++p;
  return p;
}

size_t find(std::string_view t, char c, size_t from) {
  if (from >= t.size()) return kNone;
#ifdef __SSE2__
  // Most closers stand within a few bytes: those are found here, without
  // the call into the library's search.
  if (from + 16 <= t.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + from));
    if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))) {
      return from + static_cast<size_t>(__builtin_ctz(mask));
    }
    from += 16;
    if (from == t.size()) return kNone;
  }
#endif
  const void* at = std::memchr(t.data() + from, c, t.size() - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - t.data()) : kNone;
}

size_t findPair(std::string_view t, char c, size_t from) {
  for (size_t p = find(t, c, from); p != kNone; p = find(t, c, p + 1)) {
    if (p + 1 < t.size() && t[p + 1] == c) return p;
  }
  return kNone;
}

bool has(std::string_view t, char c) { return t.find(c) != kNone; }

bool hasAutolinkScheme(std::string_view t) {
  return t.starts_with("http://") || t.starts_with("https://") || t.starts_with("mailto:") ||
         t.starts_with("ftp://");
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool isAutolinkTarget(std::string_view t) {
  return hasAutolinkScheme(t) && FindAnyOf(t, " \t") == kNone;
}

// The text between a "<" that opens no link and the ">" after it is
// written unchanged: plain bytes, and "<"s that open no link either (each
// meets the same ">", so its target is a tail of this one; walked from
// the end, so that each tail's white space is known in one pass).
bool writtenUnchanged(std::string_view target) {
  bool spaceInTail = false;
  for (size_t k = target.size(); k-- > 0;) {
    const char c = target[k];
    if (c == '<') {
      if (!spaceInTail && hasAutolinkScheme(target.substr(k + 1))) return false;
    } else if (kRuleStarts[static_cast<unsigned char>(c)]) {
      return false;
    }
    spaceInTail = spaceInTail || isSpaceOrTab(c);
  }
  return true;
}


// A link text the way the scan stores it (stripInlineFully), appended.
void appendStripped(std::string_view text, std::string& out) {
  const size_t base = out.size();
  for (char c : text) {
    if (c == '`') continue;
    out += c;
    size_t n = out.size();
    if (n - base >= 2 && (c == '*' || c == '_') && out[n - 2] == c) out.resize(n - 2);
  }
}

// Written between `from` and the end of `out`, as a line's text must be for
// the block reader to hand it back unchanged.
std::string_view writtenSince(const std::string& out, size_t from) { return std::string_view(out).substr(from); }

// Lines of a list or quote: each written by `line` (false to give up); the
// first two must not open a table.
template <class WriteLine>
std::optional<size_t> appendLines(Lines lines, size_t i, std::string& out, WriteLine line) {
  const size_t start = out.size();
  size_t j = i;
  for (;; ++j) {
    if (j == lines.size()) break;
    std::optional<bool> wrote = line(j, j > i);
    if (!wrote) break;
    if (!*wrote) return std::nullopt;
  }
  if (j == i || opensTable(writtenSince(out, start))) return std::nullopt;
  return j;
}

std::optional<size_t> appendCode(Lines lines, size_t i, std::string& out) {
  out += "```";
  out += codeLanguage(lines[i]);
  out += '\n';
  const size_t body = out.size();
  for (size_t j = i + 1; j < lines.size(); ++j) {
    if (closesCode(lines[j])) {
      if (out.size() > body) out += '\n';
      out += "```";
      return j + 1;
    }
    if (j > i + 1) out += '\n';
    out += lines[j];
  }
  return std::nullopt;  // unterminated: the node path refuses it
}

std::optional<size_t> appendHeading(Lines lines, size_t i, std::string& out) {
  HeadingLine heading = headingLine(lines[i]);
  // Images ending the heading stay in the file; those by reference need the
  // definitions, which the node path has.
  const HeadingImages split = splitHeadingImages(heading.text);
  if (!split.labels.empty()) return std::nullopt;
  out.append(static_cast<size_t>(heading.level), '#');
  out += ' ';
  const size_t text = out.size();
  if (!appendPlainInlines(split.text, out)) return std::nullopt;
  std::string_view written = writtenSince(out, text);
  if (written.empty() || !isTrimmed(written)) return std::nullopt;
  return i + 1;
}

std::optional<size_t> appendParagraph(Lines lines, size_t i, std::string& out, std::string& joined) {
  const size_t end = paragraphEnd(lines, i);
  if (setextLevel(lines, end) > 0) return std::nullopt;  // a heading: the node path writes it
  const size_t start = out.size();
  if (!appendPlainInlines(paragraphText(lines, i, end, joined), out)) return std::nullopt;
  std::string_view written = writtenSince(out, start);
  if (written.empty() || !isTrimmed(written) || !opensParagraph(written)) return std::nullopt;
  return end;
}

// A list item's or quote line's text, appended as the node path writes it:
// plainly when it can be, else scanned and written in the first style that
// reads back; false when the scan refuses it or no style reads back (the
// node path then decides, refusal and all).
bool appendLineText(std::string_view text, const LinkDefinitions* links, std::string& out) {
  const size_t start = out.size();
  if (appendPlainInlines(text, out)) return true;
  out.resize(start);
  auto spans = scanInline(text, links);
  if (!spans) return false;
  std::optional<InlineStyle> style = lineStyle(*spans);
  if (!style) return false;
  out += writeInlines(*spans, *style);
  return true;
}

std::optional<size_t> appendList(Lines lines, size_t i, std::string& out, const LinkDefinitions* links) {
  const MarkerKind kind = listMarker(lines[i]).kind;
  ListLevels levels;
  return appendLines(lines, i, out, [&](size_t j, bool later) -> std::optional<bool> {
    auto item = listItemLine(lines, j, kind, levels);
    if (!item) return false;
    if (!*item) return std::nullopt;
    if (later) out += '\n';
    out.append(2 * static_cast<size_t>((*item)->nesting), ' ');
    out += kind == MarkerKind::Numbered ? std::string_view("1. ") : std::string_view("- ");
    const size_t text = out.size();
    if (!appendLineText((*item)->text, links, out)) return false;
    std::string_view written = writtenSince(out, text);
    return isTrimmed(written) && !isTaskItem(written);
  });
}

std::optional<size_t> appendQuote(Lines lines, size_t i, std::string& out, const LinkDefinitions* links) {
  return appendLines(lines, i, out, [&](size_t j, bool later) -> std::optional<bool> {
    auto content = quoteContent(lines, j);
    if (!content) return false;
    if (!*content) return std::nullopt;
    if (later) out += '\n';
    out += "> ";
    const size_t text = out.size();
    if (!appendLineText(**content, links, out)) return false;
    std::string_view written = writtenSince(out, text);
    return isTrimmed(written) && !written.starts_with('>');
  });
}

// Rows as the node path reads them (the header's cells set the width; the
// rows run to a blank line or one that is no row) and writes them, with
// the cells kept as views into the lines.
std::optional<size_t> appendTable(Lines lines, size_t i, std::string& out) {
  std::vector<std::string_view> cells;
  appendTableCellViews(lines[i], cells);
  const size_t width = cells.size();
  auto align = columnAligns(lines[i + 1], width);
  if (!align) return std::nullopt;  // refused by the node path
  size_t rows = 1;
  size_t j = i + 2;
  for (; j < lines.size() && !IsBlankQuick(lines[j]) && isTableRow(lines[j]); ++j, ++rows) {
    const size_t start = cells.size();
    appendTableCellViews(lines[j], cells);
    cells.resize(start + width);  // cut, or padded with empty cells
  }
  // As the node path reads it (see unalignLeftColumnsOfDocsTable).
  if (std::find(align->begin(), align->end(), ColumnAlign::Left) != align->end() && cellsReadBackAsWritten(cells)) {
    unalignLeft(*align);
  }
  appendTableCells(out, cells, rows, *align);
  return j;
}

std::optional<size_t> appendBlock(Lines lines, size_t i, std::string& out, std::string& joined,
                                  const LinkDefinitions* links) {
  auto start = blockStart(lines, i);
  if (!start) return std::nullopt;
  switch (*start) {
    case BlockStart::Code:
      return appendCode(lines, i, out);
    case BlockStart::Heading:
      return appendHeading(lines, i, out);
    case BlockStart::Quote:
      return appendQuote(lines, i, out, links);
    case BlockStart::List:
      return appendList(lines, i, out, links);
    case BlockStart::Paragraph:
      return appendParagraph(lines, i, out, joined);
    case BlockStart::Rule:
      out += "---";
      return i + 1;
    case BlockStart::Table:
      return appendTable(lines, i, out);
  }
  return std::nullopt;
}

}  // namespace

bool appendPlainInlines(std::string_view t, std::string& out) {
  // Walks the text as the inline scan does, rule by rule at the same bytes,
  // and writes each span as the plain writer would. A span is only taken
  // when the read-back test would pass it: code always; strikethrough
  // without "~" in or right after it; bold without "*";
  // italic (never empty here) without "*"; a link whose stripped text does
  // not start with "^" and, for an angle link, holds no "]", "`", "**" or
  // "__" and whose target holds no ")". Plain text holding a byte that
  // opens a span stops the walk, so every search either takes the text up
  // to what it found or ends the walk: the walk stays linear.
  //
  // A marker byte that nothing after it closes ("max_buffer", "n * 2", a
  // lone backtick, "Vec<T>") is plain text to the scan and is written as
  // it is. It reads back as plain text too, as long as what is written
  // after it holds no closer the text did not: the writer makes no "_",
  // "`" or ">" of its own, only "*" (for emphasis read from "_"), so after
  // a stray "*" such emphasis gives up. A stray "<" whose ">" follows
  // later reads back the same only if everything up to that ">" is written
  // unchanged, so it takes only plain bytes in between.
  const size_t n = t.size();
  size_t plainStart = 0;
  size_t i = 0;
  bool strayStar = false;
  bool noCloseAngle = false;  // no ">" from here on: every "<" is plain
  auto takeSpan = [&](size_t resume) {
    i = resume;
    plainStart = resume;
  };
  auto endPlain = [&] { out.append(t.data() + plainStart, i - plainStart); };
  // A placeholder is read whole, whatever it holds: left to the node path.
  if (t.find(kPieceOpen) != kNone) return false;
  while (i < n) {
    i = nextRuleStart(t, i);
    if (i == n) break;
    const char b = t[i];
    const char after = i + 1 < n ? t[i + 1] : '\0';
    switch (b) {
      case '!':
        // "![" is refused; "!" alone is plain text.
        if (after == '[') return false;
        ++i;
        continue;
      case '~': {
        // "~~" opens a strikethrough that the next "~~" closes, written as
        // read; a third tilde or a missing closer is refused. One alone is
        // plain text.
        if (after != '~') {
          ++i;
          continue;
        }
        if (i + 2 < n && t[i + 2] == '~') return false;
        size_t end = findPair(t, '~', i + 2);
        if (end == kNone) return false;
        std::string_view body = t.substr(i + 2, end - i - 2);
        if (has(body, '~') || (end + 2 < n && t[end + 2] == '~')) return false;
        endPlain();
        out.append(t.data() + i, end + 2 - i);
        takeSpan(end + 2);
        continue;
      }
      case '`': {
        size_t end = find(t, '`', i + 1);
        if (end == kNone) {
          ++i;
          continue;
        }
        endPlain();
        out.append(t.data() + i, end + 1 - i);
        takeSpan(end + 1);
        continue;
      }
      case '*':
      case '_': {
        const size_t width = after == b ? 2 : 1;
        size_t end = width == 2 ? findPair(t, b, i + 2) : find(t, b, i + 1);
        if (end == kNone && width == 1) {
          // The last of its kind: nothing is searched for it again.
          strayStar = strayStar || b == '*';
          ++i;
          continue;
        }
        if (end == kNone || strayStar) return false;
        std::string_view body = t.substr(i + width, end - i - width);
        if (has(body, '*')) return false;
        std::string_view marker = width == 2 ? "**" : "*";
        endPlain();
        out += marker;
        out += body;
        out += marker;
        takeSpan(end + width);
        continue;
      }
      case '<': {
        size_t end = noCloseAngle ? kNone : find(t, '>', i + 1);
        if (end == kNone) {
          noCloseAngle = true;
          ++i;
          continue;
        }
        std::string_view target = t.substr(i + 1, end - i - 1);
        if (!isAutolinkTarget(target)) {
          if (!writtenUnchanged(target)) return false;
          i = end + 1;  // all plain, the ">" too
          continue;
        }
        if (FindAnyOf(target, "])`") != kNone || target.find("![") != kNone) return false;
        if (target.find("**") != kNone || target.find("__") != kNone) return false;
        // Written as "[target](target)": after a plain "!" that is an image.
        if (i > plainStart && t[i - 1] == '!') return false;
        endPlain();
        out += '[';
        out += target;
        out += "](";
        out += target;
        out += ')';
        takeSpan(end + 1);
        continue;
      }
      case '[': {
        if (after == '^') return false;
        size_t close = find(t, ']', i + 1);
        if (close == kNone || close + 1 >= n || t[close + 1] != '(') return false;
        size_t paren = find(t, ')', close + 2);
        if (paren == kNone || paren == close + 2) return false;
        // A target with a space may end in a title, which the node path leaves out.
        if (FindAnyOf(t.substr(close + 2, paren - close - 2), " \t") != kNone) return false;
        endPlain();
        out += '[';
        const size_t text = out.size();
        appendStripped(t.substr(i + 1, close - i - 1), out);
        // "[^" would be a footnote, and an image as a link's text a badge:
        // the reader refuses both.
        if (std::string_view written = writtenSince(out, text); written.starts_with('^') || written.find("![") != kNone) {
          return false;
        }
        out += "](";
        out.append(t.data() + close + 2, paren - close - 2);
        out += ')';
        takeSpan(paren + 1);
        continue;
      }
      default:
        return false;  // every rule byte has its case above
    }
  }
  endPlain();
  return true;
}

std::optional<size_t> appendPlainBlock(Lines lines, size_t i, std::string& out, std::string& joinBuffer,
                                       const LinkDefinitions* links) {
  const size_t start = out.size();
  std::optional<size_t> next = appendBlock(lines, i, out, joinBuffer, links);
  if (!next) out.resize(start);
  return next;
}

}  // namespace skrib::mdconv::detail
