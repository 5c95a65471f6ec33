/*
 * Converts between Time and RFC 3339 text without the C library's calendar functions. Civil dates
 * map to and from day counts with era-based integer arithmetic. Parsing checks each fixed
 * position, then the ranges, then subtracts the written offset to get the instant. Writing adds
 * the offset back, so a parsed time prints in the offset it came with. The date and clock halves
 * each recompute the local time, so either can be called alone.
 */
#include "core/rfc3339.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/strings.h"

namespace tarn {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms, which
// std::chrono uses too, written out: history answers hold thousands of timestamps).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so February and its leap day end the year. Example 1970-01-01: y
  // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 is 0.
  y -= m <= 2 ? 1 : 0;
  // Floor division for negative years too, so yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

struct Civil {
  int year, month, day, hour, minute, second;
};

Civil civilFrom(int64_t local_seconds) {
  // Floor division, so instants before 1970 fall on the earlier day: -1 gives z -1 and rem 86399,
  // which is 1969-12-31 23:59:59.
  int64_t z = local_seconds >= 0 ? local_seconds / 86400 : -((-local_seconds + 86399) / 86400);
  const int64_t rem = local_seconds - z * 86400;
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return Civil{
      static_cast<int>(year),       static_cast<int>(month),           static_cast<int>(day),
      static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60)};
}

// The two decimal digits at s[pos] into out.
bool twoDigits(std::string_view s, size_t pos, int& out) {
  // Unsigned subtraction turns a byte below '0' into a huge value, so one comparison with 9
  // rejects non-digits on both sides.
  const unsigned a = static_cast<unsigned char>(s[pos]) - '0';
  const unsigned b = static_cast<unsigned char>(s[pos + 1]) - '0';
  if (a > 9 || b > 9) return false;
  out = static_cast<int>(a * 10 + b);
  return true;
}

// n decimal digits at s[pos] into out; false when s is too short or one is not a digit.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

Time Time::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return FromUnix(ns / 1000000000, static_cast<int32_t>(ns % 1000000000));
}

// Borrows one second when nanos is negative: 5 s and -250000000 ns become 4 s and 750000000 ns.
Time Time::FromUnix(int64_t seconds, int32_t nanos) {
  if (nanos < 0) {
    seconds -= 1;
    nanos += 1000000000;
  }
  return Time{seconds, nanos, 0};
}

double Time::SecondsUntil(const Time& other) const {
  return static_cast<double>(other.unix_seconds - unix_seconds) +
         static_cast<double>(other.nanos - nanos) / 1e9;
}

Result<Time> ParseRFC3339(std::string_view s) {
  auto bad = [&]() {
    return Fail(Error::Format("parsing time {} as RFC 3339: invalid format", Quote(s)));
  };
  int century, year, month, day, hour, minute, second;
  // Twenty bytes cover every fixed position through the seconds plus one byte for the zone, so
  // these indexed reads stay in range.
  if (s.size() < 20 || !twoDigits(s, 0, century) || !twoDigits(s, 2, year) || s[4] != '-' ||
      !twoDigits(s, 5, month) || s[7] != '-' || !twoDigits(s, 8, day) ||
      (s[10] != 'T' && s[10] != 't') || !twoDigits(s, 11, hour) || s[13] != ':' ||
      !twoDigits(s, 14, minute) || s[16] != ':' || !twoDigits(s, 17, second)) {
    return bad();
  }
  year += century * 100;
  // Days are checked against the real month length, so 2023-02-29 is refused and 2024-02-29
  // accepted; a leap second 60 is refused.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return Fail(Error::Format("parsing time {}: value out of range", Quote(s)));
  }
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t n = pos - start;
    // Example ".5": n is 1, and frac 5 is scaled eight times to 500000000.
    if (n == 0 || n > 9) return bad();
    int frac = 0;
    digits(s, start, n, frac);
    for (size_t k = n; k < 9; ++k) frac *= 10;
    nanos = frac;
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // s[pos+3] is read only after checking it exists. Example "+02:00": offset 7200, and pos skips
    // its six bytes.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  // Bytes after the zone make the text invalid.
  if (pos != s.size()) return bad();
  int64_t local = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // The local time minus the offset is the instant: 10:01:10+02:00 becomes 08:01:10 UTC.
  return Time{local - offset, nanos, offset};
}

namespace {

// Writes value as width decimal digits (value < 10^width).
char* putDigits(char* p, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
  return p + width;
}

// Writes value (0..99) as two digits.
char* putTwo(char* p, int value) {
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

}  // namespace

// Written digit by digit: history answers print thousands of timestamps.
std::string FormatRFC3339(const Time& t) {
  char buf[kMaxRFC3339];
  return std::string(buf, WriteRFC3339(buf, t));
}

char* WriteRFC3339(char* p, const Time& t) {
  p = WriteRFC3339Date(p, t);
  *p++ = 'T';
  return WriteRFC3339Clock(p, t);
}

// Floor division matches the date WriteRFC3339Date writes: local -1 gives day -1.
int64_t RFC3339Day(const Time& t) {
  const int64_t local = t.unix_seconds + t.offset_seconds;
  return local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
}

char* WriteRFC3339Date(char* p, const Time& t) {
  Civil c = civilFrom(t.unix_seconds + t.offset_seconds);
  // Years outside 0..9999 take fmt's formatting and can be wider than kRFC3339DateSize.
  if (c.year >= 0 && c.year <= 9999) {
    p = putTwo(p, c.year / 100);
    p = putTwo(p, c.year % 100);
  } else {
    std::string year = fmt::format("{:04d}", c.year);
    p = std::copy(year.begin(), year.end(), p);
  }
  *p++ = '-';
  p = putTwo(p, c.month);
  *p++ = '-';
  return putTwo(p, c.day);
}

char* WriteRFC3339Clock(char* p, const Time& t) {
  const int64_t local = t.unix_seconds + t.offset_seconds;
  // Floor division as in civilFrom keeps seconds in 0..86399 before 1970.
  const int64_t day = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const auto seconds = static_cast<int>(local - day * 86400);
  p = putTwo(p, seconds / 3600);
  *p++ = ':';
  p = putTwo(p, seconds % 3600 / 60);
  *p++ = ':';
  p = putTwo(p, seconds % 60);
  if (t.nanos != 0) {
    *p++ = '.';
    // All nine digits are written, then trailing zeros dropped: 500000000 becomes ".5".
    char* frac = p;
    p = putDigits(p, t.nanos, 9);
    while (p > frac && p[-1] == '0') --p;
  }
  if (t.offset_seconds == 0) {
    *p++ = 'Z';
  } else {
    int off = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
    *p++ = t.offset_seconds < 0 ? '-' : '+';
    if (off / 3600 < 100) {
      p = putDigits(p, off / 3600, 2);
    } else {
      std::string hours = fmt::format("{}", off / 3600);
      p = std::copy(hours.begin(), hours.end(), p);
    }
    *p++ = ':';
    p = putDigits(p, off % 3600 / 60, 2);
  }
  return p;
}

// Uses the process's time zone, not the time's offset, and drops the nanoseconds.
std::string FormatLocal(const Time& t) {
  std::time_t secs = static_cast<std::time_t>(t.unix_seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace tarn
