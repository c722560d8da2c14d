/*
 * Scans text for one byte or for either of two byte pairs. With SSE2 both searches compare
 * unaligned blocks of sixteen bytes; a plain loop covers the counting tail, texts too short for a
 * block and builds without SSE2.
 */
#include "base/byte_scan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace skrib {

size_t CountByte(std::string_view s, char c) {
  const size_t n = s.size();
  size_t count = 0;
  size_t i = 0;
#ifdef __SSE2__
  // Each byte lane counts its matches, up to 255, before they are summed.
  const __m128i want = _mm_set1_epi8(c);
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      // A match compares as 0xFF, which is -1, so subtracting it adds one to its lane.
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, want));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    // Each half of sums holds the total of eight lanes, at most 8 * 255 = 2040, so its low 16 bits
    // are enough.
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < n; ++i) count += s[i] == c;
  return count;
}

bool HasEitherBytePair(std::string_view s, BytePair one, BytePair other) {
  const size_t n = s.size();
  auto at = [&](size_t i, BytePair pair) { return s[i] == pair.first && s[i + 1] == pair.second; };
#ifdef __SSE2__
  // Sixteen starting positions need seventeen bytes, as each pair reaches one byte further.
  if (n >= 17) {
    // The last comparison overlaps the one before it rather than leaving
    // a tail to walk byte by byte.
    const __m128i a1 = _mm_set1_epi8(one.first), b1 = _mm_set1_epi8(one.second);
    const __m128i a2 = _mm_set1_epi8(other.first), b2 = _mm_set1_epi8(other.second);
    auto pairAt = [&](size_t i) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1));
      const __m128i first = _mm_and_si128(_mm_cmpeq_epi8(here, a1), _mm_cmpeq_epi8(next, b1));
      const __m128i second = _mm_and_si128(_mm_cmpeq_epi8(here, a2), _mm_cmpeq_epi8(next, b2));
      return _mm_movemask_epi8(_mm_or_si128(first, second)) != 0;
    };
    for (size_t i = 0; i + 17 < n; i += 16) {
      if (pairAt(i)) return true;
    }
    // For n = 40 the loop tests starts 0 to 31 and this call 23 to 38, the last place a pair can
    // start.
    return pairAt(n - 17);
  }
#endif
  for (size_t i = 0; i + 1 < n; ++i) {
    if (at(i, one) || at(i, other)) return true;
  }
  return false;
}

}  // namespace skrib
