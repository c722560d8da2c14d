#include "mdconv/link_definitions.h"

#include "base/text.h"

namespace skrib::mdconv {

std::string normalizeLabel(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  bool space = false;
  for (char c : TrimSpace(label)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      space = true;
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

void LinkDefinitions::add(std::string_view label, std::string url) {
  urls_.try_emplace(normalizeLabel(label), std::move(url));
}

const std::string* LinkDefinitions::find(std::string_view label) const {
  if (urls_.empty()) return nullptr;
  auto it = urls_.find(normalizeLabel(label));
  return it == urls_.end() ? nullptr : &it->second;
}

}  // namespace skrib::mdconv
