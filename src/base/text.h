// Small text helpers shared by every package. Text is UTF-8 held in byte
// strings; nothing here rejects invalid UTF-8, each helper says how it
// treats it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skrib {

// Decodes one code point at the start of `s`. Returns the code point and its
// length in bytes; an invalid or truncated sequence gives U+FFFD and length 1.
// An empty `s` gives {0xFFFD, 0}.
struct DecodedRune {
  char32_t rune;
  size_t size;
};
DecodedRune DecodeRune(std::string_view s);
// The same for the last code point of `s`.
DecodedRune DecodeLastRune(std::string_view s);
void AppendRune(std::string& out, char32_t rune);
bool IsValidUtf8(std::string_view s);
// Byte offset of the first invalid UTF-8 sequence, or npos.
size_t FirstInvalidUtf8(std::string_view s);

// The Unicode White_Space property.
bool IsUnicodeSpace(char32_t r);

// Trimming by the White_Space property. Invalid bytes are not space.
std::string_view TrimSpace(std::string_view s);
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
// True when nothing but White_Space remains after trimming.
bool IsBlank(std::string_view s);

namespace detail {
// Bytes no White_Space rune starts with, and bytes none ends with: not
// " " or "\t" to "\r", nor a lead byte (C2, E1, E2, E3) or last byte (80
// to 8A, 9F, A0, A8, A9, AF) of a space outside ASCII.
inline constexpr auto kNeverStartsSpace = [] {
  struct Table {
    bool at[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    t.at[b] = !(b == ' ' || (b >= '\t' && b <= '\r') || b == 0xC2 || (b >= 0xE1 && b <= 0xE3));
  }
  return t;
}();
inline constexpr auto kNeverEndsSpace = [] {
  struct Table {
    bool at[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    t.at[b] = !(b == ' ' || (b >= '\t' && b <= '\r') || (b >= 0x80 && b <= 0x8A) || b == 0x9F || b == 0xA0 ||
                b == 0xA8 || b == 0xA9 || b == 0xAF);
  }
  return t;
}();
}  // namespace detail

// False when `s` is certainly its own TrimSpace, judged by its first and
// last bytes alone; true when it may not be (or is empty).
inline bool MayNeedTrim(std::string_view s) {
  return s.empty() || !detail::kNeverStartsSpace.at[static_cast<unsigned char>(s.front())] ||
         !detail::kNeverEndsSpace.at[static_cast<unsigned char>(s.back())];
}

// TrimSpace and IsBlank for text walked line by line: the same answers,
// without a call for the lines that start and end with no white space
// (nearly every line of a text).
inline std::string_view TrimSpaceQuick(std::string_view s) { return MayNeedTrim(s) ? TrimSpace(s) : s; }
inline bool IsBlankQuick(std::string_view s) {
  return (s.empty() || !detail::kNeverStartsSpace.at[static_cast<unsigned char>(s.front())]) && IsBlank(s);
}

// Trimming of " " and "\t" only.
// The first byte of `s` at or after `from` that is one of the few bytes of
// `set`, or npos: string_view::find_first_of searches its set once per byte
// of `s`, which costs a call per byte on the hot paths.
inline size_t FindAnyOf(std::string_view s, std::string_view set, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    for (char c : set) {
      if (s[i] == c) return i;
    }
  }
  return std::string_view::npos;
}

std::string_view TrimSpacesTabs(std::string_view s);
std::string_view TrimRightSpacesTabs(std::string_view s);

// Length of `s` in UTF-16 code units (the Docs API's index unit): one per
// code point up to U+FFFF, two above; an invalid byte counts one, as the
// replacement character it becomes.
int64_t Utf16Length(std::string_view s);

// Double-quoted, backslash-escaped form, as Go's %q (strconv.Quote) writes
// it: printable characters stay, \a \b \f \n \r \t \v, \xNN for other ASCII
// controls and invalid bytes, \uXXXX or \UXXXXXXXX for other non-printables.
std::string Quote(std::string_view s);

// What becomes of carriage returns before a line feed when lines are cut.
enum class LineEnds { Kept, CarriageReturnsDropped };

// Cuts at every "\n"; the piece after the last one is kept (possibly empty).
// With CarriageReturnsDropped, every "\r" right before a "\n" goes too (a
// run of them, "\r\r\n", included); the last piece keeps its own.
std::vector<std::string_view> SplitLines(std::string_view s, LineEnds ends = LineEnds::Kept);
// Replaces every CR LF pair by a single LF.
std::string NormalizeCRLF(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

}  // namespace skrib
