#include "core/rfc3339.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/strings.h"

namespace tarn {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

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

struct Civil {
  int year, month, day, hour, minute, second;
};

Civil civilFrom(int64_t local_seconds) {
  int64_t day_count =
      local_seconds >= 0 ? local_seconds / 86400 : -((-local_seconds + 86399) / 86400);
  int64_t rem = local_seconds - day_count * 86400;
  std::chrono::year_month_day ymd{sys_days{days{day_count}}};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<int>(static_cast<unsigned>(ymd.month())),
               static_cast<int>(static_cast<unsigned>(ymd.day())),
               static_cast<int>(rem / 3600),
               static_cast<int>(rem % 3600 / 60),
               static_cast<int>(rem % 60)};
}

}  // namespace

Time Time::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return FromUnix(ns / 1000000000, static_cast<int32_t>(ns % 1000000000));
}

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
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return bad();
  }
  std::chrono::year_month_day ymd{std::chrono::year{year},
                                  std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) {
    return Fail(Error::Format("parsing time {}: value out of range", Quote(s)));
  }
  size_t pos = 19;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    size_t n = pos - start;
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
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  int64_t local = static_cast<int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86400 +
                  hour * 3600 + minute * 60 + second;
  return Time{local - offset, nanos, offset};
}

namespace {

// Writes value as width decimal digits (value < 10^width).
char* putDigits(char* p, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
  return p + width;
}

}  // namespace

// Written digit by digit: history answers print thousands of timestamps.
std::string FormatRFC3339(const Time& t) {
  char buf[kMaxRFC3339];
  return std::string(buf, WriteRFC3339(buf, t));
}

char* WriteRFC3339(char* p, const Time& t) {
  Civil c = civilFrom(t.unix_seconds + t.offset_seconds);
  if (c.year >= 0 && c.year <= 9999) {
    p = putDigits(p, c.year, 4);
  } else {
    std::string year = fmt::format("{:04d}", c.year);
    p = std::copy(year.begin(), year.end(), p);
  }
  *p++ = '-';
  p = putDigits(p, c.month, 2);
  *p++ = '-';
  p = putDigits(p, c.day, 2);
  *p++ = 'T';
  p = putDigits(p, c.hour, 2);
  *p++ = ':';
  p = putDigits(p, c.minute, 2);
  *p++ = ':';
  p = putDigits(p, c.second, 2);
  if (t.nanos != 0) {
    *p++ = '.';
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

std::string FormatLocal(const Time& t) {
  std::time_t secs = static_cast<std::time_t>(t.unix_seconds);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace tarn
