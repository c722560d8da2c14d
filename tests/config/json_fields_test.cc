#include "config/json_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace skrib::config {
namespace {

constexpr std::string_view kKeys[] = {"sync_id", "base_md", "doc_id"};

// What nlohmann's own tree gives for `json`: the values, or nullopt where it
// refuses the text.
std::optional<std::vector<std::string>> ByTree(std::string_view json) {
  nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  std::vector<std::string> out;
  for (std::string_view key : kKeys) {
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

// Files of this program are read by a reader of its own; whatever it takes
// must read exactly as nlohmann reads it, and whatever it does not must
// still be read, or refused, as nlohmann does.
TEST(JsonFieldsTest, ReadsEveryTextAsNlohmannDoes) {
  const std::string_view cases[] = {
      // What Save writes, and the same laid out otherwise.
      "{\n  \"sync_id\": \"s\",\n  \"base_md\": \"a\\n\\u003cb\\u003e \\u0026 \\u2028 \\ufffd\",\n  \"doc_id\": \"\"\n}",
      "{}",
      " \t\r\n{\"base_md\":\"x\"} \n",
      R"({"base_md": null, "sync_id": "s"})",
      // Every escape, raw UTF-8 and DEL.
      R"({"base_md": "q\" b\\ s\/ \b\f\n\r\t \u00e9\u00E9 \ud83d\ude00 \u0000 end"})",
      "{\"base_md\": \"é😀 \x7f\"}",
      // Keys not asked for, with any value, and escaped keys.
      R"({"other": {"x": [1, true, null]}, "n": 1.5e3, "sync_id": "s"})",
      R"({"base\u005fmd": "escaped key"})",
      // Keys given twice.
      R"({"base_md": "first", "base_md": "second"})",
      R"({"x": "first", "x": 2, "base_md": "b"})",
      // Refused by JSON: the reader must refuse them too.
      R"({"base_md": "lone \ud83d"})",
      R"({"base_md": "lone \ude00"})",
      R"({"base_md": "bad \x"})",
      R"({"base_md": "bad \u12g4"})",
      "{\"base_md\": \"raw\ttab\"}",
      "{\"base_md\": \"bad \xff byte\"}",
      "{\"base_md\": \"overlong \xc0\xaf\"}",
      R"({"base_md": "torn)",
      R"({"base_md": "a",})",
      R"({"base_md": nul})",
      R"({"base_md": nullx})",
      R"({"base_md": "a"} x)",
      R"({"base_md" "a"})",
      // A byte-order mark, not a JSON object, a value of the wrong kind.
      "\xef\xbb\xbf{\"base_md\": \"after a mark\"}",
      R"(["base_md"])",
      R"({"base_md": 1})",
      "",
  };
  for (std::string_view json : cases) {
    SCOPED_TRACE(json);
    auto got = ReadStringFields(json, kKeys, "/f.json");
    auto want = ByTree(json);
    ASSERT_EQ(want.has_value(), got.has_value()) << (got ? "read" : got.error().message());
    if (want) {
      EXPECT_EQ(*want, *got);
    }
  }
}

TEST(JsonFieldsTest, RefusalsNameTheFileAndTheFault) {
  struct Case {
    std::string_view json, want_prefix;
  } cases[] = {
      {R"({"base_md": "torn)", "/f.json: parse error at line 1, column 18: "},
      {R"({"base_md": 1})", "/f.json: \"base_md\" holds number, not a string"},
      {R"([])", "/f.json: not a JSON object but array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = ReadStringFields(c.json, kKeys, "/f.json");
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().message().starts_with(c.want_prefix)) << got.error().message();
  }
}

}  // namespace
}  // namespace skrib::config
