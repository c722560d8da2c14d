#include "mdconv/image_lines.h"

#include <algorithm>

#include "base/text.h"

namespace skrib::mdconv::detail {

namespace {

// Reads one piece of an image line at the front of `rest`, moving past it.
// Strict on purpose: whatever it does not take stays content, where the
// inline reader refuses the image with its place.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }
  void skipSpaces() { rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t"), rest_.size())); }
  bool take(std::string_view s) {
    if (!rest_.starts_with(s)) return false;
    rest_.remove_prefix(s.size());
    return true;
  }
  bool next(char c) const { return rest_.starts_with(c); }

  // "[text]" with no bracket inside; the text.
  std::optional<std::string_view> bracketed() {
    if (!next('[')) return std::nullopt;
    const size_t close = rest_.find_first_of("[]", 1);
    if (close == std::string_view::npos || rest_[close] != ']') return std::nullopt;
    std::string_view text = rest_.substr(1, close - 1);
    rest_.remove_prefix(close + 1);
    return text;
  }

  // "(target)" or "(target "title")", the forms an inline image or link takes.
  bool destination() {
    if (!take("(")) return false;
    skipSpaces();
    if (take("<")) {
      const size_t close = rest_.find('>');
      if (close == std::string_view::npos) return false;
      rest_.remove_prefix(close + 1);
    } else {
      const size_t end = rest_.find_first_of(" \t()");
      if (end == std::string_view::npos || end == 0) return false;
      rest_.remove_prefix(end);
    }
    skipSpaces();
    if (!rest_.empty() && (rest_.front() == '"' || rest_.front() == '\'')) {
      const size_t close = rest_.find(rest_.front(), 1);
      if (close == std::string_view::npos) return false;
      rest_.remove_prefix(close + 1);
      skipSpaces();
    }
    return take(")");
  }

 private:
  std::string_view rest_;
};

// What follows "[text]" of an image or link: an inline destination, or a
// reference "[label]" / "[]" / nothing, whose label is noted.
bool readTarget(Cursor& c, std::string_view text, std::vector<std::string_view>& labels, bool shortcutAllowed) {
  if (c.next('(')) return c.destination();
  if (c.next('[')) {
    auto label = c.bracketed();
    if (!label) return false;
    labels.push_back(label->empty() ? text : *label);
    return true;
  }
  if (!shortcutAllowed) return false;
  labels.push_back(text);
  return true;
}

bool readImage(Cursor& c, std::vector<std::string_view>& labels) {
  if (!c.take("!")) return false;
  auto alt = c.bracketed();
  return alt && readTarget(c, *alt, labels, true);
}

}  // namespace

std::optional<std::vector<std::string_view>> imageLineLabels(std::string_view line) {
  Cursor c(TrimSpace(line));
  std::vector<std::string_view> labels;
  if (c.done()) return std::nullopt;
  while (!c.done()) {
    if (c.take("[")) {
      // A linked image: the link's text is the image alone. Its own
      // reference text would be the image's source, so only "(target)"
      // and "[label]" close it.
      if (!readImage(c, labels) || !c.take("]")) return std::nullopt;
      if (c.next('[')) {
        Cursor probe = c;
        auto label = probe.bracketed();
        if (!label || label->empty()) return std::nullopt;
      }
      if (!readTarget(c, {}, labels, false)) return std::nullopt;
    } else if (!readImage(c, labels)) {
      return std::nullopt;
    }
    c.skipSpaces();
  }
  return labels;
}

bool allDefined(const std::vector<std::string_view>& labels, const LinkDefinitions* links) {
  return std::all_of(labels.begin(), labels.end(),
                     [&](std::string_view label) { return links && links->find(label) != nullptr; });
}

HeadingImages splitHeadingImages(std::string_view text) {
  HeadingImages split{text, {}, {}};
  if (text.find("![") == std::string_view::npos) return split;
  // The first image after a space from which only images follow; the text
  // before it must keep something, or the heading would be empty.
  for (size_t p = text.find_first_of(" \t"); p != std::string_view::npos; p = text.find_first_of(" \t", p + 1)) {
    std::string_view rest = text.substr(p + 1);
    if (!rest.starts_with("![") && !rest.starts_with("[![")) continue;
    auto labels = imageLineLabels(rest);
    if (!labels) continue;
    split.text = TrimSpace(text.substr(0, p));  // the text was trimmed: something is left
    split.images = rest;
    split.labels = std::move(*labels);
    return split;
  }
  return split;
}

}  // namespace skrib::mdconv::detail
