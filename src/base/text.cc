#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/byte_scan.h"
#include "base/large_buffer.h"
#include "base/utf8_wide.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace skrib {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Range {
  char32_t lo, hi;
};
constexpr Range kNotPrintable[] = {
#include "base/unicode_tables.inc"
};

bool IsPrint(char32_t r) {
  auto it = std::upper_bound(std::begin(kNotPrintable), std::end(kNotPrintable), r,
                             [](char32_t v, const Range& range) { return v < range.lo; });
  if (it == std::begin(kNotPrintable)) return true;
  --it;
  return !(r >= it->lo && r <= it->hi);
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kReplacement, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t r;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (s.size() < need) return {kReplacement, 1};
  for (size_t i = 1; i < need; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    r = (r << 6) | (b & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kReplacement, 1};
  return {r, need};
}

DecodedRune DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kReplacement, 0};
  size_t end = s.size();
  size_t start = end - 1;
  // Back up over at most three continuation bytes.
  size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  DecodedRune d = DecodeRune(s.substr(start));
  if (start + d.size != end) return {kReplacement, 1};
  return d;
}

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

namespace {

// What a byte allows as the start of a rune: its length (0: it starts
// none), the range its second byte must fall in (which rules out overlong
// forms, surrogates and runes above U+10FFFF), and, for the third and
// fourth byte, a mask and value that hold for continuation bytes, in the
// word whose low byte is the rune's first.
struct RuneStart {
  uint8_t length = 0, low = 0, high = 0;
  uint32_t mask = 0, want = 0;
};

constexpr auto kRuneStarts = [] {
  std::array<RuneStart, 256> starts{};
  for (unsigned b = 0; b < 0x80; ++b) starts[b] = {1, 0, 0xFF, 0, 0};
  auto set = [&](unsigned from, unsigned to, uint8_t length, uint8_t low, uint8_t high) {
    const uint32_t mask = length == 3 ? 0x00C00000u : length == 4 ? 0xC0C00000u : 0;
    const uint32_t want = length == 3 ? 0x00800000u : length == 4 ? 0x80800000u : 0;
    for (unsigned b = from; b <= to; ++b) starts[b] = {length, low, high, mask, want};
  };
  set(0xC2, 0xDF, 2, 0x80, 0xBF);
  set(0xE0, 0xE0, 3, 0xA0, 0xBF);
  set(0xE1, 0xEC, 3, 0x80, 0xBF);
  set(0xED, 0xED, 3, 0x80, 0x9F);
  set(0xEE, 0xEF, 3, 0x80, 0xBF);
  set(0xF0, 0xF0, 4, 0x90, 0xBF);
  set(0xF1, 0xF3, 4, 0x80, 0xBF);
  set(0xF4, 0xF4, 4, 0x80, 0x8F);
  return starts;
}();

}  // namespace

size_t FirstInvalidUtf8(std::string_view s) {
  // Text outside ASCII is mostly still ASCII between its other characters,
  // so every ASCII stretch, not only the first, is passed eight bytes at a
  // time. A rune is checked against its first byte's entry, which is what
  // DecodeRune accepts, with no branch on its length: text that mixes
  // accented letters, CJK and emoji would mispredict one.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = detail::ValidUtf8PrefixWide(p, n);
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (!(word & 0x8080808080808080u)) {
      i += 8;
      continue;
    }
    const RuneStart& start = kRuneStarts[p[i]];
    const uint32_t first4 = p[i] | uint32_t{p[i + 1]} << 8 | uint32_t{p[i + 2]} << 16 | uint32_t{p[i + 3]} << 24;
    const unsigned second = p[i + 1];
    if (start.length == 0 || second < start.low || second > start.high || (first4 & start.mask) != start.want) {
      return i;
    }
    i += start.length;
  }
  // The last few bytes, where a rune may be cut short.
  while (i < n) {
    const RuneStart& start = kRuneStarts[p[i]];
    if (start.length == 0 || i + start.length > n) return i;
    for (size_t k = 1; k < start.length; ++k) {
      const unsigned b = p[i + k];
      if (k == 1 ? b < start.low || b > start.high : (b & 0xC0) != 0x80) return i;
    }
    i += start.length;
  }
  return std::string_view::npos;
}

bool IsValidUtf8(std::string_view s) { return FirstInvalidUtf8(s) == std::string_view::npos; }

bool IsUnicodeSpace(char32_t r) {
  switch (r) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

namespace {

// White space outside ASCII is one of a few encodings: U+0085 and U+00A0
// (C2 85, C2 A0), U+1680 (E1 9A 80), U+2000 to U+200A, U+2028, U+2029 and
// U+202F (E2 80 80..8A, A8, A9, AF), U+205F (E2 81 9F) and U+3000
// (E3 80 80). Matching their bytes answers what decoding the rune would,
// invalid bytes included: C2, E1, E2 and E3 never continue a rune.
bool isSpaceTail(unsigned char b2, unsigned char b3) {
  return (b2 == 0x80 && ((b3 >= 0x80 && b3 <= 0x8A) || b3 == 0xA8 || b3 == 0xA9 || b3 == 0xAF)) || (b2 == 0x81 && b3 == 0x9F);
}

size_t spaceRuneLength(unsigned char b0, unsigned char b1, unsigned char b2, size_t available) {
  if (available >= 2 && b0 == 0xC2 && (b1 == 0x85 || b1 == 0xA0)) return 2;
  if (available < 3) return 0;
  const bool space = (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) || (b0 == 0xE2 && isSpaceTail(b1, b2)) ||
                     (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80);
  return space ? 3 : 0;
}

bool isAsciiSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

}  // namespace

std::string_view TrimLeftSpace(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      if (!isAsciiSpace(p[i])) break;
      ++i;
      continue;
    }
    const size_t left = n - i;
    const size_t length = spaceRuneLength(p[i], left > 1 ? p[i + 1] : 0, left > 2 ? p[i + 2] : 0, left);
    if (length == 0) break;
    i += length;
  }
  return s.substr(i);
}

std::string_view TrimRightSpace(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  while (n > 0) {
    const unsigned char last = p[n - 1];
    if (last < 0x80) {
      if (!isAsciiSpace(last)) break;
      --n;
      continue;
    }
    if (n >= 2 && spaceRuneLength(p[n - 2], last, 0, 2) == 2) {
      n -= 2;
    } else if (n >= 3 && spaceRuneLength(p[n - 3], p[n - 2], last, 3) == 3) {
      n -= 3;
    } else {
      break;
    }
  }
  return s.substr(0, n);
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

bool IsBlank(std::string_view s) { return TrimLeftSpace(s).empty(); }

// Byte by byte: find_first_not_of(" \t") searches its set once per byte,
// and these run on nearly every line.
std::string_view TrimSpacesTabs(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return TrimRightSpacesTabs(s.substr(b));
}

std::string_view TrimRightSpacesTabs(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(0, e);
}

int64_t Utf16Length(std::string_view s) {
  int64_t n = 0;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++n;
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    n += d.rune >= 0x10000 ? 2 : 1;
    i += d.size;
  }
  return n;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    DecodedRune d = DecodeRune(s.substr(i));
    char32_t r = d.rune;
    if (r == kReplacement && d.size == 1) {
      auto b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      ++i;
      continue;
    }
    i += d.size;
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (IsPrint(r)) {
      AppendRune(out, r);
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (r < ' ' || r == 0x7F) {
      out += "\\x";
      out += kHex[(r >> 4) & 0xF];
      out += kHex[r & 0xF];
    } else if (r < 0x10000) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    } else {
      out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    }
  }
  out += '"';
  return out;
}

namespace {

// The "\n"s among the 64 bytes at `p`, one bit each. Lines run tens of
// bytes: a search started per line, or a test per sixteen bytes, costs a
// mispredicted branch for nearly every line, where one per 64 bytes does
// not.
uint64_t lineFeedMask(const char* p) {
#ifdef __SSE2__
  const __m128i feed = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)))} << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= uint64_t{p[k] == '\n'} << k;
  return mask;
#endif
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view s, LineEnds ends) {
  const size_t n = s.size();
  const size_t whole = n - n % 64;
  // Counted first, so that a long text's list is not copied as it grows.
  const size_t feeds = CountByte(s, '\n');
  std::vector<std::string_view> lines;
  lines.reserve(feeds + 1);
  PreferHugePages(lines.data(), lines.capacity() * sizeof(std::string_view));
  size_t start = 0;
  // The carriage returns are dropped here rather than in a walk over the
  // lines afterwards: the byte before the line feed is at hand.
  const bool dropReturns = ends == LineEnds::CarriageReturnsDropped;
  auto cut = [&](size_t nl) {
    size_t end = nl;
    if (dropReturns) {
      while (end > start && s[end - 1] == '\r') --end;
    }
    lines.emplace_back(s.data() + start, end - start);
    start = nl + 1;
  };
  for (size_t i = 0; i < whole; i += 64) {
    for (uint64_t mask = lineFeedMask(s.data() + i); mask; mask &= mask - 1) {
      cut(i + static_cast<size_t>(__builtin_ctzll(mask)));
    }
  }
  for (size_t nl = whole; nl < n; ++nl) {
    if (s[nl] == '\n') cut(nl);
  }
  lines.push_back(s.substr(start));
  return lines;
}

std::string NormalizeCRLF(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

}  // namespace skrib
