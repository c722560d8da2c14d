#include "syncengine/holdable.h"

#include <algorithm>
#include <vector>

#include "mdconv/mdconv.h"

namespace skrib::syncengine {

namespace {

int lineAt(std::string_view text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// U+E000 to U+F8FF is EE xx xx, or EF 80..A3 xx.
bool privateUseAt(std::string_view text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if (i + 2 >= text.size()) return false;
  const bool tail = (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80;
  return tail && (b(i) == 0xEE || (b(i) == 0xEF && b(i + 1) <= 0xA3));
}

}  // namespace

std::optional<mdconv::Unsupported> unholdable(std::string_view text) {
  const std::vector<size_t> localOnly = mdconv::LocalOnlyLines(text);
  auto next = localOnly.begin();
  size_t line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    while (next != localOnly.end() && *next < line) ++next;
    if (next != localOnly.end() && *next == line) {
      // The whole line is passed over, its line feed included.
      const size_t nl = text.find('\n', i);
      if (nl == std::string_view::npos) break;
      i = nl;
      ++line;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      continue;
    }
    std::string_view reason;
    if (c == '\0') {
      reason = "NUL character";
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      // A file without a single line feed is one whose lines all end in CR.
      reason = text.find('\n') == std::string_view::npos ? "carriage-return line ends (old Mac format)"
                                                         : "carriage return without a line feed";
    } else if (c <= 0x08 || (c >= 0x0C && c <= 0x1F)) {
      reason = "control character";
    } else if (privateUseAt(text, i)) {
      reason = "private-use character";
    } else {
      continue;
    }
    return mdconv::Unsupported{std::string(reason), mdconv::loc(lineAt(text, i))};
  }
  return std::nullopt;
}

}  // namespace skrib::syncengine
