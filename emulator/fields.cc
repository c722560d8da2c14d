#include "emulator/fields.h"

#include <map>
#include <memory>

namespace skrib::emulator {
namespace {

// A parsed field list: each name with what it keeps inside (empty: all).
struct Selection {
  std::map<std::string, std::unique_ptr<Selection>, std::less<>> keys;
};

// Parses names up to the end or a closing parenthesis; `at` moves past them.
bool Parse(std::string_view text, size_t& at, Selection& out) {
  while (at < text.size()) {
    size_t start = at;
    while (at < text.size() && text[at] != ',' && text[at] != '(' && text[at] != ')') ++at;
    std::string_view name = text.substr(start, at - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return false;
    auto& inner = out.keys[std::string(name)];
    if (at < text.size() && text[at] == '(') {
      ++at;
      inner = std::make_unique<Selection>();
      if (!Parse(text, at, *inner) || at >= text.size() || text[at] != ')') return false;
      ++at;
    }
    if (at < text.size() && text[at] == ')') return true;
    if (at < text.size()) ++at;  // the comma
  }
  return true;
}

void Keep(Json& value, const Selection& selection) {
  if (value.is_array()) {
    for (Json& element : value) Keep(element, selection);
    return;
  }
  if (!value.is_object()) return;
  Json kept = Json::object();
  for (auto& [key, inner] : selection.keys) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (inner) Keep(*it, *inner);
    kept[key] = std::move(*it);
  }
  value = std::move(kept);
}

}  // namespace

bool KeepFields(Json& reply, std::string_view fields) {
  if (fields.empty() || fields == "*") return true;
  Selection selection;
  size_t at = 0;
  if (!Parse(fields, at, selection) || at != fields.size()) return false;
  Keep(reply, selection);
  return true;
}

}  // namespace skrib::emulator
