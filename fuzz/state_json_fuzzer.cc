// The reader that the credentials file and the snapshots share, on arbitrary
// bytes as file content.
//
// Properties: reading never crashes and either fails or yields one value per
// key; it accepts and yields exactly what nlohmann's own tree does (the
// reader takes the common files itself and leaves the rest to nlohmann);
// whatever it yields, written back in the files' own layout, reads back as
// the same values (a file the program loads survives its next save).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_out.h"
#include "base/text.h"
#include "config/json_fields.h"
#include "fuzz_check.h"

using skrib::fuzz::check;

namespace {

constexpr std::string_view kSnapshotKeys[] = {
    "sync_id", "local_path", "doc_id", "base_md", "doc_revision_id", "local_hash", "synced_at",
};
constexpr std::string_view kCredentialKeys[] = {"api_base", "device_token", "device_id"};

// The values nlohmann's tree holds for `keys`, or nullopt where it refuses
// the file or a key holds anything but a string or null.
std::optional<std::vector<std::string>> byTree(std::string_view file, std::span<const std::string_view> keys) {
  nlohmann::json doc = nlohmann::json::parse(file.begin(), file.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  std::vector<std::string> out;
  for (std::string_view key : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) {
      out.emplace_back();
    } else if (it->is_string()) {
      out.push_back(it->get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void readAndRewrite(std::string_view file, std::span<const std::string_view> keys) {
  auto values = skrib::config::ReadStringFields(file, keys, "state/fuzz.json");
  auto tree = byTree(file, keys);
  check(values.has_value() == tree.has_value(), "the file is read where nlohmann refuses it, or the other way");
  if (values && tree) check(*values == *tree, "the file reads otherwise than nlohmann reads it");
  if (!values) {
    check(values.error().message().starts_with("state/fuzz.json: "), "a read error does not name its file");
    return;
  }
  check(values->size() == keys.size(), "not one value per key");
  std::vector<skrib::JsonField> fields;
  for (size_t i = 0; i < keys.size(); ++i) {
    check(skrib::IsValidUtf8((*values)[i]), "a value read is not valid UTF-8");
    fields.emplace_back(keys[i], (*values)[i]);
  }
  std::string written = skrib::JsonIndentedObject(fields);
  auto again = skrib::config::ReadStringFields(written, keys, "state/fuzz.json");
  check(again.has_value(), "a written file does not read back");
  check(*again == *values, "a written file reads back with other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  readAndRewrite(file, kSnapshotKeys);
  readAndRewrite(file, kCredentialKeys);
  return 0;
}
