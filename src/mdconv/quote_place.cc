// A refusal's place with its words quoted. "Doc paragraph 7" sends a person
// counting paragraphs in a Doc that numbers none; the first words of the
// place find it with the editor's search.
#include <charconv>

#include "base/text.h"
#include "mdconv/doc.h"
#include "mdconv/mdconv.h"

namespace skrib::mdconv {
namespace {

// Enough words to search for, few enough for a status line.
constexpr size_t kQuotedCodePoints = 24;

// The number after `prefix` when the location is exactly that, else 0.
int placeNumber(std::string_view location, std::string_view prefix) {
  if (!location.starts_with(prefix)) return 0;
  location.remove_prefix(prefix.size());
  int n = 0;
  auto [end, ec] = std::from_chars(location.data(), location.data() + location.size(), n);
  if (ec != std::errc() || end != location.data() + location.size()) return 0;
  return n;
}

// Characters that show nothing: the private-use area, which no Doc holds.
bool invisible(char32_t rune) { return rune >= 0xE000 && rune <= 0xF8FF; }

// The words on one line: controls (a Doc's soft line breaks, tabs) as
// spaces, runs of spaces as one, what cannot be shown as U+FFFD (a status
// travels as JSON, which holds only well-formed text), cut after a few
// code points with "…".
std::string quoted(std::string_view words) {
  std::string line;
  bool space = false;
  size_t codePoints = 0;
  for (size_t i = 0; i < words.size();) {
    const unsigned char c = static_cast<unsigned char>(words[i]);
    if (c <= ' ' || c == 0x7f) {
      space = !line.empty();
      ++i;
      continue;
    }
    if (codePoints + (space ? 1 : 0) >= kQuotedCodePoints) return line + "…";
    if (space) {
      line += ' ';
      ++codePoints;
      space = false;
    }
    // A broken sequence decodes as U+FFFD.
    const DecodedRune decoded = DecodeRune(words.substr(i));
    AppendRune(line, invisible(decoded.rune) ? char32_t{0xFFFD} : decoded.rune);
    ++codePoints;
    i += decoded.size;
  }
  return line;
}

Unsupported withWords(Unsupported refusal, std::string_view words) {
  const std::string quote = quoted(words);
  if (!quote.empty()) refusal.Location += " («" + quote + "»)";
  return refusal;
}

std::string paragraphWords(const google::StructuralElement& e) {
  if (e.Paragraph) return paraPlainText(*e.Paragraph);
  if (e.Table && !e.Table->Rows.empty() && !e.Table->Rows[0].Cells.empty()) {
    for (const google::StructuralElement& inner : e.Table->Rows[0].Cells[0].Content) {
      if (inner.Paragraph) return paraPlainText(*inner.Paragraph);
    }
  }
  return {};
}

}  // namespace

Unsupported QuotePlace(Unsupported refusal, std::string_view markdown) {
  const int line = placeNumber(refusal.Location, "file line ");
  if (line <= 0) return refusal;
  size_t start = 0;
  for (int k = 1; k < line; ++k) {
    start = markdown.find('\n', start);
    if (start == std::string_view::npos) return refusal;
    ++start;
  }
  const size_t end = std::min(markdown.find('\n', start), markdown.size());
  return withWords(std::move(refusal), markdown.substr(start, end - start));
}

Unsupported QuotePlace(Unsupported refusal, const google::Document& doc) {
  if (placeNumber(refusal.Location, "Doc paragraph ") <= 0 || !doc.Body) return refusal;
  // Read again up to the refused group: the reading counts the groups, and
  // only a refusal at this very place shows which element it is.
  size_t groupStart = 0;
  auto read = detail::readDoc(doc, {}, &groupStart);
  if (read || read.error().Location != refusal.Location || groupStart >= doc.Body->Content.size()) return refusal;
  return withWords(std::move(refusal), paragraphWords(doc.Body->Content[groupStart]));
}

}  // namespace skrib::mdconv
