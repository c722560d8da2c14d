/*
 * Converts between duration text and a signed count of nanoseconds. Parsing strips one leading
 * sign, sums number-and-unit terms in unsigned arithmetic with a check against the int64_t maximum
 * at each step, and applies the sign last. Formatting takes the magnitude, splits off the fraction
 * digit by digit and builds the text from the smallest unit up. Parsed digits finer than a
 * nanosecond are cut off.
 */
#include "base/duration.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"

namespace skrib {

namespace {

struct Unit {
  std::string_view name;
  uint64_t nanos;
};
constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1000},
    {"\xC2\xB5s", 1000},  // U+00B5 micro sign
    {"\xCE\xBCs", 1000},  // U+03BC Greek mu
    {"ms", 1000000},
    {"s", 1000000000ULL},
    {"m", 60ULL * 1000000000ULL},
    {"h", 3600ULL * 1000000000ULL},
};

Error Invalid(std::string_view original) { return Error("time: invalid duration " + Quote(original)); }

// Writes the fraction of v / 10^prec into the tail of buf, dropping trailing
// zeros and the point itself when the fraction is zero.
void FormatFraction(std::string& tail, uint64_t& v, int prec) {
  bool print = false;
  std::string digits;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    // Digits come lowest first, so zeros are skipped until the first nonzero one and kept from
    // there on. With v = 1050 and prec = 3 the tail becomes ".05" and v is left at 1.
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) tail.insert(0, "." + digits);
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return Fail(Invalid(text));
  uint64_t total = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return Fail(Invalid(text));
    // Integer part.
    uint64_t whole = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // The flag stays set: later digits may wrap whole, but the text is refused once the digits
      // end.
      if (whole > (kMax - (s[i] - '0')) / 10) overflow = true;
      whole = whole * 10 + (s[i] - '0');
      ++i;
    }
    if (overflow) return Fail(Invalid(text));
    bool had_int = i > 0;
    // Fraction part.
    uint64_t frac = 0;
    double scale = 1;
    bool had_frac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits that no longer fit are read and dropped; scale grows only with frac, so the ratio
        // of the two stays right.
        if (frac <= kMax / 10) {
          frac = frac * 10 + (s[i] - '0');
          scale *= 10;
        }
        ++i;
      }
      had_frac = i > start;
    }
    if (!had_int && !had_frac) return Fail(Invalid(text));
    s.remove_prefix(i);
    // Unit.
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) ++u;
    if (u == 0) return Fail(Error("time: missing unit in duration " + Quote(text)));
    std::string_view unit_name = s.substr(0, u);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (candidate.name == unit_name) unit = &candidate;
    }
    if (unit == nullptr) {
      return Fail(Error("time: unknown unit " + Quote(unit_name) + " in duration " + Quote(text)));
    }
    s.remove_prefix(u);
    if (whole > kMax / unit->nanos) return Fail(Invalid(text));
    uint64_t value = whole * unit->nanos;
    if (frac > 0) {
      // For "1.5h", whole has given 3600e9 and frac 5 over scale 10 adds 1800e9.
      value += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit->nanos) / scale));
      if (value > kMax) return Fail(Invalid(text));
    }
    total += value;
    // The earlier total and value are each at most kMax, so their sum cannot wrap uint64_t before
    // this test.
    if (total > kMax) return Fail(Invalid(text));
  }
  int64_t signed_total = static_cast<int64_t>(total);
  return Duration(neg ? -signed_total : signed_total);
}

std::string FormatDuration(Duration d) {
  int64_t n = d.count();
  bool neg = n < 0;
  // Negating as unsigned also works for the lowest int64_t, whose magnitude int64_t cannot hold.
  uint64_t u = neg ? static_cast<uint64_t>(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out;
  if (u < 1000000000ULL) {
    if (u == 0) return "0s";
    int prec;
    std::string unit;
    if (u < 1000ULL) {
      prec = 0;
      unit = "ns";
    } else if (u < 1000000ULL) {
      prec = 3;
      unit = "\xC2\xB5s";
    } else {
      prec = 6;
      unit = "ms";
    }
    std::string tail;
    FormatFraction(tail, u, prec);
    out = fmt::format("{}{}{}", u, tail, unit);
  } else {
    std::string tail;
    FormatFraction(tail, u, 9);
    // 5400 seconds grow from "0s" to "30m0s" to "1h30m0s": smaller units are printed even when
    // zero.
    out = fmt::format("{}{}s", u % 60, tail);
    u /= 60;
    if (u > 0) {
      out = fmt::format("{}m", u % 60) + out;
      u /= 60;
      if (u > 0) out = fmt::format("{}h", u) + out;
    }
  }
  return neg ? "-" + out : out;
}

}  // namespace skrib
