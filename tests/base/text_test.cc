#include "base/text.h"

#include <gtest/gtest.h>

#include <random>

namespace skrib {
namespace {

TEST(TextTest, TrimSpaceUsesWhiteSpaceProperty) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"  a b \t\n", "a b"},
      {"\u00A0x\u3000", "x"},
      {"\u2028\u2029x\u0085", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"\v\fx\r", "x"},
      {"\xff x \xff", "\xff x \xff"},  // invalid bytes are not space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.want, TrimSpace(c.in));
  }
  EXPECT_TRUE(IsBlank(" \t\u00A0"));
  EXPECT_FALSE(IsBlank(" \u200B "));
}

TEST(TextTest, TrimSpacesTabsLeavesOtherSpace) {
  EXPECT_EQ("\u00A0a\u00A0", TrimSpacesTabs(" \t\u00A0a\u00A0\t "));
  EXPECT_EQ("  a", TrimRightSpacesTabs("  a \t"));
  EXPECT_EQ("", TrimRightSpacesTabs(" \t"));
}

TEST(TextTest, Utf16Length) {
  EXPECT_EQ(0, Utf16Length(""));
  EXPECT_EQ(3, Utf16Length("abc"));
  EXPECT_EQ(1, Utf16Length("é"));
  EXPECT_EQ(2, Utf16Length("😀"));
  EXPECT_EQ(4, Utf16Length("a😀\xff"));
}

TEST(TextTest, QuoteFollowsGoRules) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"notes", R"("notes")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"héllo 📄", "\"héllo 📄\""},
      {"\u00A0", R"("\u00a0")"},
      {"\u200B", R"("\u200b")"},
      {"\xff", R"("\xff")"},
      {"\U000E0001", R"("\U000e0001")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, Quote(c.in));
  }
}

TEST(TextTest, SplitLinesKeepsTrailingPiece) {
  EXPECT_EQ((std::vector<std::string_view>{""}), SplitLines(""));
  EXPECT_EQ((std::vector<std::string_view>{"a", ""}), SplitLines("a\n"));
  EXPECT_EQ((std::vector<std::string_view>{"a\r", "b"}), SplitLines("a\r\nb"));
  EXPECT_EQ("a\nb\r", NormalizeCRLF("a\r\nb\r"));
}

TEST(TextTest, DecodeRune) {
  EXPECT_EQ(U'é', DecodeRune("é").rune);
  EXPECT_EQ(2u, DecodeRune("é").size);
  EXPECT_EQ(1u, DecodeRune("\xc3").size);         // truncated
  EXPECT_EQ(1u, DecodeRune("\xed\xa0\x80").size);  // surrogate
  EXPECT_EQ(1u, DecodeRune("\xc0\x80").size);      // overlong
  EXPECT_EQ(U'😀', DecodeLastRune("a😀").rune);
  EXPECT_FALSE(IsValidUtf8("a\xffz"));
  EXPECT_EQ(1u, FirstInvalidUtf8("a\xffz"));
}

// Every rune is trimmed from either end exactly when it is white space.
TEST(TextTest, TrimSpaceTakesEveryWhiteSpaceRuneAndNoOther) {
  for (char32_t r = 1; r < 0x110000; r += r < 0x10000 ? 1 : 0x3F) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    std::string rune;
    AppendRune(rune, r);
    const std::string text = rune + "x" + rune;
    const std::string_view want = IsUnicodeSpace(r) ? "x" : std::string_view(text);
    ASSERT_EQ(want, TrimSpace(text)) << "U+" << std::hex << static_cast<uint32_t>(r);
    ASSERT_EQ(IsUnicodeSpace(r), IsBlank(rune)) << "U+" << std::hex << static_cast<uint32_t>(r);
  }
}

// The fast check finds the byte that decoding rune by rune would stop at,
// wherever it stands among ASCII runs of any length.
TEST(TextTest, FirstInvalidUtf8AgreesWithDecoding) {
  auto byDecoding = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      DecodedRune d = DecodeRune(s.substr(i));
      if (d.rune == 0xFFFD && d.size == 1) return i;
      i += d.size;
    }
    return std::string_view::npos;
  };
  constexpr std::string_view kPieces[] = {
      "a",        "abcdefghijklmnop", "é",        "文",       "😀",       "\xef\xbf\xbd", "\xc3",     "\xc0\x80",
      "\xc1\xbf",   "\xe0\x9f\xbf",     "\xe0\xa0\x80", "\xed\x9f\xbf", "\xed\xa0\x80", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80",
      "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\x80",     "\xff",     "\xe2\x82",  "\xf0\x9f\x98",
  };
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = 1 + round % 6; k > 0; --k) text += kPieces[rng() % std::size(kPieces)];
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(byDecoding(text), FirstInvalidUtf8(text));
  }
}

}  // namespace
}  // namespace skrib
