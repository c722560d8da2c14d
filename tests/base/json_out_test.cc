#include "base/json_out.h"

#include <algorithm>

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

// Written in pieces, the text is the one built whole, whatever falls on a
// piece's edge; no piece is large.
TEST(JsonOutTest, WrittenInPiecesAsBuiltWhole) {
  std::string big;
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i) + " <é😀> \"q\"\t\u2028\xff\n";
  const std::vector<std::vector<JsonField>> cases = {
      {},
      {{"a", "1"}},
      {{"base_md", big}, {"empty", ""}, {"pending_md", big}},
  };
  for (const auto& fields : cases) {
    SCOPED_TRACE(fields.size());
    std::string written;
    size_t largest = 0;
    auto r = WriteJsonIndentedObject(fields, [&](std::string_view piece) -> Result<void> {
      written += piece;
      largest = std::max(largest, piece.size());
      return Ok();
    });
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(JsonIndentedObject(fields), written);
    EXPECT_LE(largest, 64u * 1024);
  }
}

TEST(JsonOutTest, AWriteFailureEndsTheWriting) {
  const std::string big(200 * 1024, 'x');
  int calls = 0;
  auto r = WriteJsonIndentedObject({{"a", big}, {"b", big}}, [&](std::string_view) -> Result<void> {
    ++calls;
    return Fail("write x: No space left on device");
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ("write x: No space left on device", r.error().message());
  EXPECT_EQ(1, calls);
}

}  // namespace
}  // namespace skrib
