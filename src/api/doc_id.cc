#include <string_view>

#include "api/api.h"
#include "base/text.h"

namespace skrib::api {

namespace {

bool IsIDChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// The leftmost match of "/document/d/([a-zA-Z0-9_-]+)", written out: the
// pattern is a fixed prefix and one character class, so the first prefix
// followed by at least one ID character is the match.
std::string ParseDocID(std::string_view text) {
  constexpr std::string_view kPrefix = "/document/d/";
  for (size_t at = text.find(kPrefix); at != std::string_view::npos; at = text.find(kPrefix, at + 1)) {
    size_t start = at + kPrefix.size();
    size_t end = start;
    while (end < text.size() && IsIDChar(text[end])) ++end;
    if (end > start) return std::string(text.substr(start, end - start));
  }
  return std::string(TrimSpace(text));
}

}  // namespace skrib::api
