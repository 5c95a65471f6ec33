#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn {

// An instant with nanosecond precision and the UTC offset it was written with. The default
// value is the zero time (0001-01-01T00:00:00Z), which stands for "unknown".
struct Time {
  int64_t unix_seconds = kZeroUnixSeconds;
  int32_t nanos = 0;           // 0..999999999
  int32_t offset_seconds = 0;  // east of UTC; 0 is written as "Z"

  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  static Time Now();
  static Time FromUnix(int64_t seconds, int32_t nanos = 0);
  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
  // The same instant shown in UTC.
  Time UTC() const { return Time{unix_seconds, nanos, 0}; }
  Time AddSeconds(int64_t seconds) const {
    return Time{unix_seconds + seconds, nanos, offset_seconds};
  }
  // Seconds from this instant to other, with the fraction.
  double SecondsUntil(const Time& other) const;

  // Instants compare by time only, whatever their offsets.
  friend bool operator==(const Time& a, const Time& b) {
    return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.unix_seconds <=> b.unix_seconds; c != 0) return c;
    return a.nanos <=> b.nanos;
  }
};

// Parses an RFC 3339 timestamp ("2026-09-08T08:01:10Z", "2026-09-08T10:01:10.5+02:00"),
// keeping its offset. Fractions of up to nine digits are accepted.
Result<Time> ParseRFC3339(std::string_view text);

// RFC 3339 with the fraction only when there is one (up to nine digits, trailing zeros
// dropped), in the time's own offset, "Z" for UTC.
std::string FormatRFC3339(const Time& t);
// The same text written at p, with room for kMaxRFC3339 bytes; returns its end.
inline constexpr size_t kMaxRFC3339 = 48;
char* WriteRFC3339(char* p, const Time& t);
// The two halves of that text, for writers of many timestamps that keep the date of the last
// one: "2026-09-08" (kRFC3339DateSize bytes for years 0 to 9999) and what follows the "T"
// ("08:01:10Z"); RFC3339Day is the day the date stands for (days since 1970-01-01 in the time's
// own offset), equal for two times exactly when their offsets and dates are.
inline constexpr size_t kRFC3339DateSize = 10;
char* WriteRFC3339Date(char* p, const Time& t);
char* WriteRFC3339Clock(char* p, const Time& t);
int64_t RFC3339Day(const Time& t);

// "YYYY-MM-DD HH:MM:SS" in the local time zone, for people.
std::string FormatLocal(const Time& t);

}  // namespace tarn
