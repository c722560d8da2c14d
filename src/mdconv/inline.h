// The inline layer of the dialect: bold, italic, bold italic ("***x***"),
// strikethrough ("~~x~~"), inline code, bracketed links, angle-bracket links
// of four schemes, and the reference forms of links ("[text][label]",
// "[text][]", "[text]") where the file defines the label. Spans do not nest;
// everything else (backslashes and HTML included) is plain text. Images,
// footnotes, references to labels the file does not define, a "~~" without
// its closing pair and runs of three or more tildes are refused; "[text]"
// alone stays text.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mdconv/link_definitions.h"
#include "mdconv/model.h"

namespace skrib::mdconv {

// Text of one heading, paragraph, quote line or list item -> its spans (at
// least one). A refusal is located at "file line" lineIndex+1.
std::expected<std::vector<Inline>, Unsupported> parseInline(std::string_view text, int lineIndex);

// Removes every "**", "__" and backtick in one scan from the left; "***"
// keeps its last "*".
std::string stripInline(std::string_view text);

// True for a text without spaces or tabs that starts with "http://",
// "https://", "mailto:" or "ftp://".
bool isAutolink(std::string_view text);

namespace detail {

// Why the scan stopped and the byte offset of the refused sequence, so that a
// caller holding several joined lines can name the line it stands on.
struct InlineRefusal {
  std::string reason;
  size_t offset = 0;
};

std::expected<std::vector<Inline>, InlineRefusal> scanInline(std::string_view text,
                                                            const LinkDefinitions* links = nullptr);
// scanInline into `spans`, overwriting its elements so that their text
// buffers are reused: parsing block after block into one node allocates
// almost nothing. On refusal `spans` holds no useful content.
// `links` resolves the reference forms; without it there are no definitions.
std::expected<void, InlineRefusal> scanInlineInto(std::string_view text, std::vector<Inline>& spans,
                                                  const LinkDefinitions* links = nullptr);
// parseInline the same way.
std::expected<void, Unsupported> parseInlineInto(std::string_view text, int lineIndex, std::vector<Inline>& spans,
                                                 const LinkDefinitions* links = nullptr);

// stripInline repeated until nothing is left to strip. A link's text goes
// through this, so that it reads back the same from its own rendering
// ("*__*" would otherwise leave "**" behind, which the next read strips).
std::string stripInlineFully(std::string_view text);
// stripInlineFully into `out`, replacing its content.
void stripInlineFullyInto(std::string_view text, std::string& out);

// A link's target with a title after it, "url "title"", "url 'title'" or
// "url (title)", starting at `from` and ended by ")": where the address
// lies, and the index of that ")"; end 0 when there is no such target.
struct TitledTarget {
  size_t from = 0;
  size_t to = 0;
  size_t end = 0;
};
// Finds the titled targets of one text. Each title's closer is searched
// from where the last search of it left off, so that a text of many
// unclosed titles is walked once, not once per link.
class TitledTargets {
 public:
  explicit TitledTargets(std::string_view text) : t_(text) {}
  TitledTarget at(size_t from);

 private:
  struct Search {
    size_t asked = std::string_view::npos;
    size_t found = 0;
  };
  // The first byte of `set` at or after `from`, or the text's size.
  size_t next(Search& s, std::string_view set, size_t from);
  std::string_view t_;
  Search closers_[3];  // '"', '\'', ')'
  Search addressEnd_;  // a space, tab, ")" or line feed
};

}  // namespace detail

}  // namespace skrib::mdconv
