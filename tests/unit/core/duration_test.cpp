/*
 * Tests ParseDuration and FormatDuration on Go's duration text: units from h down to ns (us and µs
 * alike), signs, decimal fractions and the exact int64 nanosecond range. It also checks that
 * errors use Go's wording and that formatted values parse back to the same count.
 */
#include "core/duration.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationTest, ParsesGoNotation) {
  struct Case {
    std::string text;
    Duration want;
  } cases[] = {
      {"0", Duration(0)},
      {"5s", seconds(5)},
      {"1m30s", seconds(90)},
      {"500ms", milliseconds(500)},
      {"1.5h", minutes(90)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"2h45m0.5s", hours(2) + minutes(45) + milliseconds(500)},
      {"10us", microseconds(10)},
      {"10\u00b5s", microseconds(10)},
      {"7ns", nanoseconds(7)},
      {"-2m", -minutes(2)},
      {"+3s", seconds(3)},
      {"1.000000001s", nanoseconds(1000000001)},
      {"9223372036854775807ns", nanoseconds(INT64_MAX)},
      {"-9223372036854775808ns", nanoseconds(INT64_MIN)},
  };
  // Counts are compared exactly; for example "1.5h" must give 90 minutes, 5,400,000,000,000 ns,
  // and "1.000000001s" must keep its ninth decimal.
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

TEST(DurationTest, RejectsMalformedText) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"5", "time: missing unit in duration \"5\""},
      {"1m30", "time: missing unit in duration \"1m30\""},
      {"1d", "time: unknown unit \"d\" in duration \"1d\""},
      {"s", "time: invalid duration \"s\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"1s ", "time: unknown unit \"s \" in duration \"1s \""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
  };
  // "9223372036854775808ns" is one past INT64_MAX, and "3000000h" is 3,000,000 × 3,600,000,000,000
  // = 1.08e19 ns, also past it; "1s " fails because the trailing space is read as part of the
  // unit.
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message(), c.error);
  }
}

TEST(DurationTest, FormatsCompactly) {
  struct Case {
    Duration d;
    std::string want;
  } cases[] = {
      {Duration(0), "0s"},
      {seconds(5), "5s"},
      {seconds(90), "1m30s"},
      {milliseconds(500), "500ms"},
      {milliseconds(1500), "1.5s"},
      {hours(1), "1h0m0s"},
      {hours(2) + minutes(45) + milliseconds(500), "2h45m0.5s"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(1500), "1.5\u00b5s"},
      {nanoseconds(7), "7ns"},
      {-seconds(90), "-1m30s"},
      {nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  // Hours always carry minutes and seconds ("1h0m0s"), and under a second the largest fitting unit
  // takes a fraction; INT64_MIN prints its full magnitude, 9223372036854775808 ns, as
  // 2562047h47m16.854775808s.
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.want;
}

TEST(DurationTest, FormatReadsBack) {
  // 3723000000001 ns is 1h2m3.000000001s, so the ninth fractional digit must survive the round
  // trip; -61 ns checks a sign below a microsecond.
  for (Duration d : {Duration(1), Duration(999999999), Duration(3723000000001), Duration(-61)}) {
    auto back = ParseDuration(FormatDuration(d));
    ASSERT_TRUE(back.has_value()) << FormatDuration(d);
    EXPECT_EQ(back->count(), d.count());
  }
}

}  // namespace
}  // namespace tarn
