/*
 * Tests ParseRFC3339 and FormatRFC3339. A parsed time keeps its UTC offset and fraction for
 * formatting; trailing zeros of the fraction are dropped and +00:00 prints as Z. Comparison uses
 * the instant whatever the offset, and year 1 midnight UTC is the zero Time.
 */
#include "core/rfc3339.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(RFC3339, RoundTripsKeepingOffsetAndFraction) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2026-09-08T08:01:10Z", "2026-09-08T08:01:10Z"},
      {"2026-09-08T08:01:10.500Z", "2026-09-08T08:01:10.5Z"},
      {"2026-09-08T08:01:10.123456789+02:00", "2026-09-08T08:01:10.123456789+02:00"},
      {"2026-09-08T08:01:10-05:30", "2026-09-08T08:01:10-05:30"},
      {"2026-09-08T08:01:10+00:00", "2026-09-08T08:01:10Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  // For example "10.500Z" formats as "10.5Z"; up to nine fractional digits are kept.
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in << ": " << t.error().message();
    EXPECT_EQ(FormatRFC3339(*t), c.out);
  }
}

TEST(RFC3339, SameInstantDifferentOffsetsCompareEqual) {
  // 10:01:10 at +02:00 is 08:01:10 UTC, so both parse to the same unix_seconds.
  auto a = ParseRFC3339("2026-09-08T10:01:10+02:00");
  auto b = ParseRFC3339("2026-09-08T08:01:10Z");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->unix_seconds, 1788854470);
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  EXPECT_TRUE(Time{}.IsZero());
}

TEST(RFC3339, RejectsMalformedTexts) {
  // Rejected: a date alone, a space instead of T, month 13, February 30, a missing offset, an
  // empty fraction, ten fraction digits, an offset without colon and trailing text.
  for (const char* bad :
       {"", "2026-09-08", "2026-09-08 08:01:10Z", "2026-13-08T08:01:10Z", "2026-02-30T08:01:10Z",
        "2026-09-08T08:01:10", "2026-09-08T08:01:10.Z", "2026-09-08T08:01:10.1234567890Z",
        "2026-09-08T08:01:10+0200", "2026-09-08T08:01:10Zjunk"}) {
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarn
