#include "base/json_out.h"

#include <gtest/gtest.h>

namespace skrib {
namespace {

TEST(JsonOutTest, QuoteEscapes) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"é😀", "\"é😀\""},
      {"a\xffz", R"("a\ufffdz")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, JsonQuote(c.in));
  }
}

TEST(JsonOutTest, IndentedObjectKeepsOrderAndHasNoTrailingNewline) {
  EXPECT_EQ("{\n  \"b\": \"1\",\n  \"a\": \"\"\n}", JsonIndentedObject({{"b", "1"}, {"a", ""}}));
  EXPECT_EQ("{}", JsonIndentedObject({}));
}

// A snapshot holds several texts of megabytes: its JSON is built in one
// allocation of the exact size, every kind of escape measured right.
TEST(JsonOutTest, IndentedObjectIsSizedExactly) {
  const std::string value = std::string(40, 'x') + "a<b>&c q\"b\\ \n\r\t\b\f\x01 \u2028 é😀 a\xffz";
  const std::string key = "key" + std::string(40, 'k');
  std::string json = JsonIndentedObject({{key, value}, {"empty", ""}, {"v", value}});
  EXPECT_EQ("{\n  " + JsonQuote(key) + ": " + JsonQuote(value) + ",\n  \"empty\": \"\",\n  \"v\": " + JsonQuote(value) +
                "\n}",
            json);
  EXPECT_EQ(json.size(), json.capacity());
}

}  // namespace
}  // namespace skrib
