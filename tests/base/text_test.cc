#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/byte_scan.h"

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

// Line feeds anywhere in a text longer than one wide comparison, including
// runs of them and one at the very end, cut it where a byte-by-byte search
// would; dropping carriage returns takes every one right before a line feed
// and leaves the others, the last piece's own included.
TEST(TextTest, SplitLinesCutsAtEveryLineFeedOfALongText) {
  auto byFind = [](std::string_view s, LineEnds ends) {
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
      const size_t nl = s.find('\n', start);
      std::string_view line = s.substr(start, nl == std::string_view::npos ? nl : nl - start);
      if (nl == std::string_view::npos) {
        lines.push_back(line);
        return lines;
      }
      while (ends == LineEnds::CarriageReturnsDropped && line.ends_with('\r')) line.remove_suffix(1);
      lines.push_back(line);
      start = nl + 1;
    }
  };
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 160, 'x');
    for (char& c : text) {
      const unsigned pick = rng() % (2 + round % 12);
      c = pick == 0 ? '\n' : pick == 1 && round % 2 ? '\r' : 'x';
    }
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(byFind(text, LineEnds::Kept), SplitLines(text));
    ASSERT_EQ(byFind(text, LineEnds::CarriageReturnsDropped), SplitLines(text, LineEnds::CarriageReturnsDropped));
  }
}

// Counting a byte and finding either of two pairs of bytes agree with a
// plain search on texts of every length around the width compared at once,
// a pair split across that width included.
TEST(TextTest, CountByteAndHasEitherBytePairAgreeWithSearch) {
  std::mt19937 rng(4);
  for (int round = 0; round < 5000; ++round) {
    std::string text(rng() % (round < 4000 ? 70 : 9000), 'x');
    for (char& c : text) {
      static constexpr char kBytes[] = {']', ':', '!', '['};
      const unsigned pick = rng() % (4 + round % 80);
      c = pick < 4 ? kBytes[pick] : 'x';
    }
    SCOPED_TRACE(testing::PrintToString(text.size() < 200 ? text : "(long)"));
    ASSERT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), ']')), CountByte(text, ']'));
    const bool either = text.find("]:") != std::string::npos || text.find("![") != std::string::npos;
    ASSERT_EQ(either, HasEitherBytePair(text, {']', ':'}, {'!', '['}));
  }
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
    ASSERT_EQ(want, TrimSpaceQuick(text)) << "U+" << std::hex << static_cast<uint32_t>(r);
    ASSERT_EQ(IsUnicodeSpace(r), IsBlank(rune)) << "U+" << std::hex << static_cast<uint32_t>(r);
    ASSERT_EQ(IsUnicodeSpace(r), IsBlankQuick(rune)) << "U+" << std::hex << static_cast<uint32_t>(r);
  }
}

// Trimming matches white space by its bytes; on any mix of valid and broken
// runes it agrees with decoding each end rune by rune, and the quick forms
// that look at the end bytes first agree with the full ones.
TEST(TextTest, TrimSpaceAgreesWithDecodingOnBrokenText) {
  auto left = [](std::string_view s) {
    for (;;) {
      DecodedRune d = DecodeRune(s);
      if (s.empty() || (d.rune == 0xFFFD && d.size == 1) || !IsUnicodeSpace(d.rune)) return s;
      s.remove_prefix(d.size);
    }
  };
  auto right = [](std::string_view s) {
    for (;;) {
      DecodedRune d = DecodeLastRune(s);
      if (s.empty() || (d.rune == 0xFFFD && d.size == 1) || !IsUnicodeSpace(d.rune)) return s;
      s.remove_suffix(d.size);
    }
  };
  // Bytes of white space runes and of their neighbours, in any order.
  constexpr unsigned char kBytes[] = {' ',  'x',  '\t', '\r', 0x80, 0x81, 0x85, 0x8A, 0x8B, 0x9A, 0x9F,
                                      0xA0, 0xA1, 0xA8, 0xA9, 0xAF, 0xC2, 0xC3, 0xE1, 0xE2, 0xE3, 0xE4, 0xF0};
  std::mt19937 rng(9);
  for (int round = 0; round < 50000; ++round) {
    std::string text;
    for (size_t k = rng() % 7; k > 0; --k) text += static_cast<char>(kBytes[rng() % std::size(kBytes)]);
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(left(text), TrimLeftSpace(text));
    ASSERT_EQ(right(text), TrimRightSpace(text));
    ASSERT_EQ(TrimSpace(text), TrimSpaceQuick(text));
    ASSERT_EQ(IsBlank(text), IsBlankQuick(text));
    if (!MayNeedTrim(text)) {
      ASSERT_EQ(text, TrimSpace(text));
    }
  }
}

// Where decoding rune by rune stops: the reference every fast check of the
// text's UTF-8 must agree with.
size_t firstInvalidByDecoding(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == 0xFFFD && d.size == 1) return i;
    i += d.size;
  }
  return std::string_view::npos;
}

// Valid runes of every length, then one of every kind of fault: a lone
// continuation, a byte no rune starts with, overlong forms of each length,
// surrogates, runes past U+10FFFF, and runes cut short.
constexpr std::string_view kUtf8Pieces[] = {
    "a", "abcdefghijklmnop", "é", "文", "😀", "\xef\xbf\xbd", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xf0\x90\x80\x80",
    "\xf4\x8f\xbf\xbf",
    // Faults from here on.
    "\x80", "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf",
    "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
};
constexpr size_t kValidPieces = 10;

// The fast check finds the byte that decoding rune by rune would stop at,
// wherever it stands among ASCII runs of any length.
TEST(TextTest, FirstInvalidUtf8AgreesWithDecoding) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = 1 + round % 6; k > 0; --k) text += kUtf8Pieces[rng() % std::size(kUtf8Pieces)];
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(firstInvalidByDecoding(text), FirstInvalidUtf8(text));
  }
}

// Long texts are checked many bytes at a time: a fault is found at every
// offset, across the edge between two stretches, at the very end, and after
// valid text of every mix, including runes that straddle an edge.
TEST(TextTest, FirstInvalidUtf8FindsFaultsInLongText) {
  std::mt19937 rng(11);
  for (size_t fault = kValidPieces; fault < std::size(kUtf8Pieces); ++fault) {
    for (size_t at = 0; at < 140; ++at) {
      std::string text;
      while (text.size() < at) text += kUtf8Pieces[rng() % kValidPieces];
      text += kUtf8Pieces[fault];
      const size_t tail = rng() % 3 == 0 ? 0 : rng() % 70;
      while (text.size() < at + tail) text += kUtf8Pieces[rng() % kValidPieces];
      SCOPED_TRACE(testing::PrintToString(text));
      ASSERT_EQ(firstInvalidByDecoding(text), FirstInvalidUtf8(text));
    }
  }
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    while (text.size() < 300) text += kUtf8Pieces[rng() % kValidPieces];
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(std::string_view::npos, FirstInvalidUtf8(text));
    // Cut anywhere: a rune cut short at the end is a fault.
    const std::string_view cut = std::string_view(text).substr(0, 32 + rng() % 260);
    ASSERT_EQ(firstInvalidByDecoding(cut), FirstInvalidUtf8(cut));
  }
}

}  // namespace
}  // namespace skrib
