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

// Trimming of " " and "\t" only.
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
