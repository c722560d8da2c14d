/*
 * Pins down the text form of durations in both directions with tables of cases: ParseDuration on
 * good and bad input, and FormatDuration on values from nanoseconds to hours. The two are not
 * exact mirrors, as several spellings parse to one value but only one is printed.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace skrib {
namespace {

using namespace std::chrono_literals;

// Digits on one side of the point are enough (".5s", "1.s"), parts add up ("1h30m" is 90 minutes),
// and only a bare "0" may go without a unit.
TEST(DurationTest, Parse) {
  struct Case {
    std::string_view in;
    Duration want;
  } cases[] = {
      {"20s", 20s},   {"1h", 1h},         {"1h30m", 90min},      {"1.5h", 90min}, {"300ms", 300ms},
      {"2us", 2us},   {"2µs", 2us},       {"10ns", 10ns},        {"0", 0s},       {"-1s", -1s},
      {"+2m", 2min},  {".5s", 500ms},     {"1.s", 1s},           {"1h0m0s", 1h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = ParseDuration(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(c.want, *got);
  }
}

// The last case is numerically well formed but far beyond the roughly 2.5 million hours that 64
// bits of nanoseconds hold.
TEST(DurationTest, ParseErrors) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", R"(time: invalid duration "")"},
      {"abc", R"(time: invalid duration "abc")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1x", R"(time: unknown unit "x" in duration "1x")"},
      {".s", R"(time: invalid duration ".s")"},
      {"99999999999h", R"(time: invalid duration "99999999999h")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = ParseDuration(c.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(c.want, got.error().message());
  }
}

// Below a second the unit shrinks to fit, so 1500us gives "1.5ms". From a minute up, lower parts
// are kept even at zero: 3601.001 seconds give "1h0m1.001s".
TEST(DurationTest, Format) {
  struct Case {
    Duration in;
    std::string_view want;
  } cases[] = {
      {0s, "0s"},          {1h, "1h0m0s"},       {20s, "20s"},     {1500ms, "1.5s"},
      {300ms, "300ms"},    {2us, "2µs"},         {100ns, "100ns"}, {90min, "1h30m0s"},
      {61s, "1m1s"},       {-20s, "-20s"},       {1500us, "1.5ms"}, {3601s + 1ms, "1h0m1.001s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, FormatDuration(c.in));
  }
}

}  // namespace
}  // namespace skrib
