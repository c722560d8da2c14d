#include "base/utf8_wide.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SKRIB_UTF8_AVX2 1
#endif

namespace skrib::detail {

namespace {

#ifdef SKRIB_UTF8_AVX2

// Backs up from `at` to the first byte of the rune the bytes before it may
// have left open, so that the rune-by-rune check sees that rune whole.
size_t runeBoundaryBefore(const unsigned char* p, size_t at) {
  size_t pos = at;
  for (int k = 0; k < 4 && pos > 0; ++k) {
    const unsigned char b = p[pos - 1];
    if (b < 0x80) break;
    --pos;
    if (b >= 0xC0) break;
  }
  return pos;
}

// Each byte is checked with the one, two and three before it through three
// sixteen-entry tables (indexed by the high nibble of the byte before, its
// low nibble, and the high nibble of the byte itself); a bit set in all
// three names a fault: a lead byte without its continuation, a continuation
// without its lead, an overlong form, a surrogate or a rune past U+10FFFF.
// Continuations owed to a lead two or three bytes back are checked apart.
// After "Validating UTF-8 In Less Than One Instruction Per Byte"
// (Keiser and Lemire, 2021).
constexpr char kTooShort = 1 << 0;   // lead or ASCII, then a lead or ASCII
constexpr char kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr char kOverlong3 = 1 << 2;  // E0 80..9F
constexpr char kTooLarge = 1 << 3;   // F4 90..BF, F5.. 90..BF
constexpr char kSurrogate = 1 << 4;  // ED A0..BF
constexpr char kOverlong2 = 1 << 5;  // C0, C1
constexpr char kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr char kOverlong4 = 1 << 6;     // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);  // continuation, then a continuation
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) __m256i table(char a0, char a1, char a2, char a3, char a4, char a5, char a6,
                                              char a7, char a8, char a9, char a10, char a11, char a12, char a13,
                                              char a14, char a15) {
  return _mm256_setr_epi8(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a0, a1, a2, a3, a4,
                          a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

// The 32 bytes ending `back` bytes before `in`'s last, reaching into `prev`.
template <int back>
__attribute__((target("avx2"))) __m256i shifted(__m256i in, __m256i prev) {
  return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - back);
}

__attribute__((target("avx2"))) size_t validPrefixAvx2(const unsigned char* p, size_t n) {
  const __m256i firstHigh = table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                  kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                                  kTooShort | kOverlong3 | kSurrogate,
                                  kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
  const __m256i firstLow = table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                                 kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                 kLarge | kSurrogate, kLarge, kLarge);
  constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
  const __m256i secondHigh =
      table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
            kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
            kTooShort);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i thirdFrom = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourthFrom = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  // A lead byte among the last three that its rune does not fit behind.
  const __m256i lastLeads = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  __m256i prev = _mm256_setzero_si256();
  __m256i open = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (!_mm256_movemask_epi8(in)) {
      // ASCII, which is only wrong after a rune left open.
      if (!_mm256_testz_si256(open, open)) break;
      prev = in;
      continue;
    }
    const __m256i prev1 = shifted<1>(in, prev);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
            _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
    const __m256i owed = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(shifted<2>(in, prev), thirdFrom),
                                                          _mm256_subs_epu8(shifted<3>(in, prev), fourthFrom)),
                                          high);
    const __m256i fault = _mm256_xor_si256(owed, special);
    if (!_mm256_testz_si256(fault, fault)) break;
    open = _mm256_subs_epu8(in, lastLeads);
    prev = in;
  }
  return runeBoundaryBefore(p, i);
}

#endif

}  // namespace

size_t ValidUtf8PrefixWide(const unsigned char* p, size_t n) {
#ifdef SKRIB_UTF8_AVX2
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  if (avx2) return validPrefixAvx2(p, n);
#endif
  (void)p;
  (void)n;
  return 0;
}

}  // namespace skrib::detail
