#include "mdconv/inline.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "mdconv/kept_pieces.h"

namespace skrib::mdconv {

namespace {

// Answers "first position >= from where the marker starts". The scan asks
// with ever larger `from`, so the finder keeps its last answer and only
// scans past it when a query overtakes it; that keeps a whole parse linear
// where searching afresh from every position would be quadratic.
template <class Match>
class NextFinder {
 public:
  NextFinder(std::string_view text, Match match) : text_(text), match_(match) {}

  // text.size() when there is none.
  size_t at(size_t from) {
    if (from >= asked_ && from <= found_) {
      asked_ = from;
      return found_;
    }
    asked_ = from;
    found_ = from;
    while (found_ < text_.size() && !match_(text_, found_)) ++found_;
    if (found_ > text_.size()) found_ = text_.size();
    return found_;
  }

 private:
  std::string_view text_;
  Match match_;
  size_t asked_ = 0;
  size_t found_ = 0;
};

auto byteIs(char c) {
  return [c](std::string_view t, size_t p) { return t[p] == c; };
}
auto pairIs(char c) {
  return [c](std::string_view t, size_t p) { return t[p] == c && p + 1 < t.size() && t[p + 1] == c; };
}
auto tripleIs(char c) {
  return [c](std::string_view t, size_t p) {
    return t[p] == c && p + 2 < t.size() && t[p + 1] == c && t[p + 2] == c;
  };
}
bool isSpaceOrTab(std::string_view t, size_t p) { return t[p] == ' ' || t[p] == '\t'; }

size_t runLength(std::string_view t, size_t p) {
  size_t end = p;
  while (end < t.size() && t[end] == t[p]) ++end;
  return end - p;
}

// The text of "***text***" must not start or end with white space: real
// files write "***WARNING***" for bold italic, while a run like "*** a ***"
// keeps the reading it always had.
bool boldItalicText(std::string_view text) {
  return !text.empty() && !IsUnicodeSpace(DecodeRune(text).rune) && !IsUnicodeSpace(DecodeLastRune(text).rune);
}

bool hasAutolinkScheme(std::string_view text) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "ftp://"}) {
    if (text.starts_with(scheme)) return true;
  }
  return false;
}

enum class Mark { Code, Bold, Italic, BoldItalic, Strike, Link, Piece };

}  // namespace

bool isAutolink(std::string_view text) {
  return FindAnyOf(text, " \t") == std::string_view::npos && hasAutolinkScheme(text);
}

std::string stripInline(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (i + 1 < text.size() && (text[i] == '*' || text[i] == '_') && text[i + 1] == text[i]) {
      i += 2;
    } else if (text[i] == '`') {
      ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

namespace detail {

void stripInlineFullyInto(std::string_view text, std::string& out) {
  // Deleting "**" and "__" pairs until none is left has one result whatever
  // the order of deletion, so a single pass with a stack reaches it.
  out.clear();
  for (char c : text) {
    if (c == '`') continue;
    out += c;
    size_t n = out.size();
    if (n >= 2 && (c == '*' || c == '_') && out[n - 2] == c) out.resize(n - 2);
  }
}

std::string stripInlineFully(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  stripInlineFullyInto(text, out);
  return out;
}

size_t TitledTargets::next(Search& s, std::string_view set, size_t from) {
  if (s.asked != std::string_view::npos && from >= s.asked && from <= s.found) return s.found;
  s.asked = from;
  s.found = std::min(FindAnyOf(t_, set, from), t_.size());
  return s.found;
}

TitledTarget TitledTargets::at(size_t from) {
  const std::string_view t = t_;
  const size_t to = next(addressEnd_, " \t)\n", from);
  if (to == from || to == t.size() || t[to] == ')' || t[to] == '\n') return {};
  const size_t open = t.find_first_not_of(" \t", to);
  if (open == std::string_view::npos) return {};
  if (t[open] != '"' && t[open] != '\'' && t[open] != '(') return {};
  const char closer = t[open] == '(' ? ')' : t[open];
  const size_t close = next(closers_[closer == '"' ? 0 : closer == '\'' ? 1 : 2], std::string_view(&closer, 1), open + 1);
  if (close == t.size()) return {};
  const size_t end = t.find_first_not_of(" \t", close + 1);
  if (end == std::string_view::npos || t[end] != ')') return {};
  return {from, to, end};
}

// Bytes at which a rule other than "plain text" can apply; the scan runs
// over every other byte without looking at the rules.
constexpr auto kRuleStarts = [] {
  std::array<bool, 256> starts{};
  // 0xE2 leads the placeholder's opening bracket (and much punctuation).
  for (unsigned char c : std::string_view("!~[`*_<\xE2")) starts[c] = true;
  return starts;
}();

std::expected<std::vector<Inline>, InlineRefusal> scanInline(std::string_view t, const LinkDefinitions* links) {
  std::vector<Inline> spans;
  spans.reserve(8);
  auto scanned = scanInlineInto(t, spans, links);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  return spans;
}

std::expected<void, InlineRefusal> scanInlineInto(std::string_view t, std::vector<Inline>& spans,
                                                  const LinkDefinitions* links) {
  const size_t n = t.size();
  // The list's elements are overwritten in order, keeping their text
  // buffers; whatever is left over is dropped at the end.
  size_t used = 0;
  auto nextSpan = [&]() -> Inline& {
    if (used == spans.size()) {
      ++used;
      return spans.emplace_back();
    }
    Inline& span = spans[used++];
    span.bold = span.italic = span.code = span.strike = span.piece = false;
    span.link.clear();
    return span;
  };
  // Plain text is never copied byte by byte: it is always the run of the
  // text from pendingStart up to the scan position.
  size_t pendingStart = 0;
  size_t i = 0;
  auto flush = [&] {
    if (i > pendingStart) nextSpan().text.assign(t.data() + pendingStart, i - pendingStart);
  };
  auto byteAt = [&](size_t p) { return p < n ? t[p] : '\0'; };
  auto refuse = [](const char* reason, size_t at) {
    return std::unexpected(InlineRefusal{reason, at});
  };

  NextFinder backtick(t, byteIs('`'));
  NextFinder star(t, byteIs('*'));
  NextFinder underscore(t, byteIs('_'));
  NextFinder doubleStar(t, pairIs('*'));
  NextFinder doubleUnderscore(t, pairIs('_'));
  NextFinder tripleStar(t, tripleIs('*'));
  NextFinder doubleTilde(t, pairIs('~'));
  NextFinder closeAngle(t, byteIs('>'));
  NextFinder closeBracket(t, byteIs(']'));
  NextFinder closeParen(t, byteIs(')'));
  NextFinder spaceOrTab(t, isSpaceOrTab);
  NextFinder pieceClose(t, [](std::string_view s, size_t p) { return s.substr(p).starts_with(kPieceClose); });
  TitledTargets titles(t);

  // Ends the pending plain text, adds a span marked with the text between
  // `from` and `to`, and resumes at `next`.
  auto take = [&](Mark mark, size_t from, size_t to, size_t next) -> Inline& {
    flush();
    Inline& span = nextSpan();
    span.text.assign(t.data() + from, to - from);
    span.code = mark == Mark::Code;
    span.bold = mark == Mark::Bold || mark == Mark::BoldItalic;
    span.italic = mark == Mark::Italic || mark == Mark::BoldItalic;
    span.strike = mark == Mark::Strike;
    span.piece = mark == Mark::Piece;
    i = next;
    pendingStart = next;
    return span;
  };
  // A link to a defined label: its text as an inline link keeps it.
  auto takeReference = [&](size_t textFrom, size_t textTo, const std::string& url, size_t next) {
    std::string_view text = t.substr(textFrom, textTo - textFrom);
    Inline& span = take(Mark::Link, textFrom, textFrom, next);
    stripInlineFullyInto(text, span.text);
    span.link = url;
  };
  auto defined = [&](std::string_view label) { return links ? links->find(label) : nullptr; };

  while (i < n) {
    // Four bytes per step through plain text: one branch instead of four.
    auto ruleStartAt = [&](size_t p) { return static_cast<unsigned>(kRuleStarts[static_cast<unsigned char>(t[p])]); };
    while (i + 4 <= n && !(ruleStartAt(i) | ruleStartAt(i + 1) | ruleStartAt(i + 2) | ruleStartAt(i + 3))) i += 4;
    if (i == n) break;
    const char b = t[i];
    if (!kRuleStarts[static_cast<unsigned char>(b)]) {
      ++i;
      continue;
    }
    if (b == '\xE2') {
      // A placeholder is one span, read as it stands: nothing in it is
      // Markdown.
      if (t.substr(i).starts_with(kPieceOpen)) {
        const size_t from = i + kPieceOpen.size();
        const size_t end = pieceClose.at(from);
        if (end < n && end > from && isPieceText(t.substr(from, end - from))) {
          take(Mark::Piece, from, end, end + kPieceClose.size());
          continue;
        }
      }
      ++i;
      continue;
    }
    const char after = byteAt(i + 1);
    if (b == '!' && after == '[') return refuse("image", i);
    if (b == '~' && after == '~') {
      // Three tildes or more are no strikethrough marker: most often they
      // fence code, which the dialect writes with backticks only.
      if (runLength(t, i) > 2) return refuse("run of three or more tildes", i);
      size_t end = doubleTilde.at(i + 2);
      if (end >= n) return refuse("unclosed strikethrough", i);
      // A Doc gives a struck text's outer spaces back outside its markers:
      // a tilde behind them would then join a marker ("~~ ~x~~" comes back
      // as " ~~~x~~"), which no longer reads as what was written.
      if (const std::string_view body = TrimSpace(t.substr(i + 2, end - i - 2));
          body.starts_with('~') || body.ends_with('~')) {
        return refuse("ambiguous formatting", i);
      }
      take(Mark::Strike, i + 2, end, end + 2);
      continue;
    }
    if (b == '[' && after == '^') return refuse("footnote", i);
    if (b == '`') {
      size_t end = backtick.at(i + 1);
      if (end < n) {
        take(Mark::Code, i + 1, end, end + 1);
        continue;
      }
    }
    if (b == '*' && after == '*' && byteAt(i + 2) == '*' && byteAt(i + 3) != '*') {
      size_t end = tripleStar.at(i + 4);
      if (end < n && boldItalicText(t.substr(i + 3, end - i - 3))) {
        take(Mark::BoldItalic, i + 3, end, end + 3);
        continue;
      }
    }
    if ((b == '*' || b == '_') && after == b) {
      size_t end = (b == '*' ? doubleStar : doubleUnderscore).at(i + 2);
      if (end < n) {
        take(Mark::Bold, i + 2, end, end + 2);
        continue;
      }
    }
    if ((b == '*' || b == '_') && after != b) {
      size_t end = (b == '*' ? star : underscore).at(i + 1);
      if (end < n) {
        take(Mark::Italic, i + 1, end, end + 1);
        continue;
      }
    }
    if (b == '<') {
      size_t end = closeAngle.at(i + 1);
      if (end < n && end >= i + 2) {
        std::string_view target = t.substr(i + 1, end - i - 1);
        if (spaceOrTab.at(i + 1) >= end && hasAutolinkScheme(target)) {
          take(Mark::Link, i + 1, end, end + 1).link = target;
          continue;
        }
      }
    }
    if (b == '[') {
      size_t close = closeBracket.at(i + 1);
      if (close < n) {
        // A badge, "[![alt](image)](target)" or "[![alt][image]][target]",
        // is an image inside a link: read as a link, its image would turn
        // into text.
        if (size_t image = t.substr(i + 1, close - i - 1).find("!["); image != std::string_view::npos) {
          return refuse("image", i + 1 + image);
        }
        char next = byteAt(close + 1);
        if (next == '(') {
          size_t paren = closeParen.at(close + 2);
          if (paren < n) {
            std::string_view text = t.substr(i + 1, close - i - 1);
            // A title stays in the file: the link is its address alone.
            if (const TitledTarget titled = titles.at(close + 2); titled.end != 0) {
              Inline& span = take(Mark::Link, titled.from, titled.to, titled.end + 1);
              span.link.swap(span.text);
              stripInlineFullyInto(text, span.text);
              continue;
            }
            Inline& span = take(Mark::Link, close + 2, paren, paren + 1);
            span.link.swap(span.text);
            stripInlineFullyInto(text, span.text);
            continue;
          }
        }
        if (next == '[') {
          // "[text][label]", or "[text][]" whose text is its label.
          size_t labelClose = closeBracket.at(close + 2);
          if (labelClose < n) {
            std::string_view label = t.substr(close + 2, labelClose - close - 2);
            if (label.empty()) label = t.substr(i + 1, close - i - 1);
            if (const std::string* url = defined(label)) {
              takeReference(i + 1, close, *url, labelClose + 1);
              continue;
            }
          }
          // No definition, or no label: the brackets are text, as every
          // reader shows them, and what stands inside them is read as usual.
        } else if (const std::string* url = defined(t.substr(i + 1, close - i - 1))) {
          takeReference(i + 1, close, *url, close + 1);
          continue;
        }
      }
    }
    ++i;
  }
  flush();
  if (used == 0) nextSpan().text.clear();
  spans.resize(used);
  return {};
}

std::expected<void, Unsupported> parseInlineInto(std::string_view text, int lineIndex, std::vector<Inline>& spans,
                                                 const LinkDefinitions* links) {
  auto scanned = scanInlineInto(text, spans, links);
  if (!scanned) return std::unexpected(Unsupported{scanned.error().reason, loc(lineIndex + 1)});
  return {};
}

}  // namespace detail

std::expected<std::vector<Inline>, Unsupported> parseInline(std::string_view text, int lineIndex) {
  auto spans = detail::scanInline(text);
  if (!spans) return std::unexpected(Unsupported{spans.error().reason, loc(lineIndex + 1)});
  return std::move(*spans);
}

}  // namespace skrib::mdconv
