#include "config/json_fields.h"

#include <nlohmann/json.hpp>

namespace skrib::config {

namespace {

// nlohmann's messages start with an internal tag such as
// "[json.exception.parse_error.101] "; the rest is what the user needs.
std::string withoutTag(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

Result<std::vector<std::string>> ReadStringFields(std::string_view json, std::span<const std::string_view> keys,
                                                  std::string_view source) {
  const std::string where(source);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& e) {
    return Fail(where + ": " + withoutTag(e.what()));
  }
  if (!doc.is_object()) return Fail(where + ": not a JSON object but " + doc.type_name());
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (std::string_view key : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) {
      values.emplace_back();
    } else if (it->is_string()) {
      values.push_back(it->get<std::string>());
    } else {
      return Fail(where + ": \"" + std::string(key) + "\" holds " + it->type_name() + ", not a string");
    }
  }
  return values;
}

}  // namespace skrib::config
