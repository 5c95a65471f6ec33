/*
 * Converts between Duration and its text form. ParseDuration adds up each number-and-unit piece as
 * an unsigned nanosecond magnitude and applies the sign only at the end, so the most negative
 * int64 can be parsed. FormatDuration splits a magnitude back into units and uses fixedPoint to
 * write fractions of a unit.
 */
#include "core/duration.h"

#include <cstdint>
#include <limits>

#include "core/strings.h"

namespace tarn {

namespace {

constexpr uint64_t kNanosecond = 1;
constexpr uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr uint64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
// The magnitude of the most negative int64; only a negative duration may reach it.
constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;

// Nanoseconds per unit. A unit not listed gives 0, which the parser reports as unknown. The micro
// sign and the Greek mu both spell microseconds.
uint64_t unitScale(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Error invalid(std::string_view orig) { return Error("time: invalid duration " + Quote(orig)); }

// Writes v / 10^prec with the trailing zeros of the fraction dropped, e.g. (1500, 3) -> "1.5".
std::string fixedPoint(uint64_t v, int prec) {
  std::string frac;
  bool seen_nonzero = false;
  // Takes prec digits from the low end and skips zeros until the first nonzero one, so (1020, 3)
  // gives "1.02" and (2000, 3) gives "2".
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    if (digit != 0 || seen_nonzero) {
      frac.insert(frac.begin(), static_cast<char>('0' + digit));
      seen_nonzero = true;
    }
    v /= 10;
  }
  std::string out = std::to_string(v);
  if (!frac.empty()) out += "." + frac;
  return out;
}

}  // namespace

Result<Duration> ParseDuration(std::string_view orig) {
  std::string_view s = orig;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare zero, signed or not, is the only number allowed without a unit.
  if (s == "0") return Duration(0);
  if (s.empty()) return Fail(invalid(orig));

  uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !isDigit(s[0])) return Fail(invalid(orig));

    // Integer part.
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Checked before and after each digit so whole never wraps; anything above 2^63 cannot fit
      // even a negative result.
      if (whole > kMaxMagnitude / 10) return Fail(invalid(orig));
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      if (whole > kMaxMagnitude) return Fail(invalid(orig));
    }
    bool has_whole = i > 0;
    s.remove_prefix(i);

    // Fraction: digits beyond what fits are dropped, as they are below a nanosecond anyway.
    uint64_t frac = 0;
    double frac_scale = 1;
    bool has_frac = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      for (; j < s.size() && isDigit(s[j]); ++j) {
        // Digits stop being kept once another could overflow frac. frac_scale grows only with kept
        // digits, so frac / frac_scale stays the fraction's value.
        if (overflow || frac > (std::numeric_limits<uint64_t>::max() / 10 - 9) / 10) {
          overflow = true;
          continue;
        }
        frac = frac * 10 + static_cast<uint64_t>(s[j] - '0');
        frac_scale *= 10;
      }
      has_frac = j > 0;
      s.remove_prefix(j);
    }
    if (!has_whole && !has_frac) return Fail(invalid(orig));

    // The unit runs up to the next number, so "1.5h30m" yields "h" and then "m".
    size_t k = 0;
    while (k < s.size() && s[k] != '.' && !isDigit(s[k])) ++k;
    std::string_view unit = s.substr(0, k);
    s.remove_prefix(k);
    if (unit.empty()) return Fail(Error("time: missing unit in duration " + Quote(orig)));
    uint64_t scale = unitScale(unit);
    if (scale == 0) {
      return Fail(Error("time: unknown unit " + Quote(unit) + " in duration " + Quote(orig)));
    }

    if (whole > kMaxMagnitude / scale) return Fail(invalid(orig));
    uint64_t value = whole * scale;
    // For "1.5h", whole 1 gives 3600e9, then frac 5 times 3600e9 / 10 adds 1800e9, 5400e9 in all.
    if (frac > 0) {
      value += static_cast<uint64_t>(static_cast<double>(frac) *
                                     (static_cast<double>(scale) / frac_scale));
      if (value > kMaxMagnitude) return Fail(invalid(orig));
    }
    total += value;
    if (total > kMaxMagnitude) return Fail(invalid(orig));
  }
  // Negated in unsigned arithmetic, so a total of 2^63 becomes the most negative int64; a positive
  // result may not reach it.
  if (negative) return Duration(static_cast<int64_t>(0 - total));
  if (total > kMaxMagnitude - 1) return Fail(invalid(orig));
  return Duration(static_cast<int64_t>(total));
}

std::string FormatDuration(Duration d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  bool negative = n < 0;
  // The magnitude is taken unsigned so that even the most negative int64 has one.
  uint64_t u = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out;
  if (u < kSecond) {
    // Below a second a single smaller unit is used, with a fraction where needed.
    if (u < kMicrosecond) {
      out = std::to_string(u) + "ns";
    } else if (u < kMillisecond) {
      out = fixedPoint(u, 3) + "\u00b5s";
    } else {
      out = fixedPoint(u, 6) + "ms";
    }
  } else {
    // For 5400.5s, 1 hour, 30 minutes and 0.5e9 ns give "1h30m0.5s". Minutes appear whenever hours
    // do, hence "1h0m0s".
    uint64_t hours = u / kHour;
    uint64_t minutes = (u % kHour) / kMinute;
    uint64_t seconds_ns = u % kMinute;
    out = fixedPoint(seconds_ns, 9) + "s";
    if (hours > 0 || minutes > 0) out = std::to_string(minutes) + "m" + out;
    if (hours > 0) out = std::to_string(hours) + "h" + out;
  }
  return negative ? "-" + out : out;
}

}  // namespace tarn
