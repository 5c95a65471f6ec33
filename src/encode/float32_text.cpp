/*
 * Decides from the characters alone whether a number text is the canonical float32 form, scanning
 * sign, whole part, fraction and the byte after it, and returns its length or 0.
 */
#include "encode/float32_text.h"

#include <string_view>

namespace tarn::encode {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

size_t CanonicalFloat32Length(const char* p, const char* end) {
  const char* q = p;
  if (q < end && *q == '-') ++q;
  const char* whole = q;
  if (q == end || !isDigit(*q)) return 0;
  // A leading 0 takes only that digit; a digit after it is refused by the final check, so "01"
  // gives 0.
  if (*q == '0') {
    ++q;
  } else {
    while (q < end && isDigit(*q)) ++q;
  }
  const auto whole_digits = static_cast<size_t>(q - whole);
  const bool zero_whole = *whole == '0';
  if (q < end && *q == '.') {
    const char* fraction = ++q;
    while (q < end && isDigit(*q)) ++q;
    const auto fraction_digits = static_cast<size_t>(q - fraction);
    if (fraction_digits == 0 || q[-1] == '0') return 0;
    size_t significant = whole_digits + fraction_digits;
    if (zero_whole) {
      size_t zeros = 0;
      while (fraction[zeros] == '0') ++zeros;
      if (zeros > 2) return 0;  // below 0.001
      significant = fraction_digits - zeros;
    }
    if (significant > 6) return 0;
  } else if (zero_whole) {
    if (whole != p) return 0;  // -0
  } else if (whole_digits > 7 ||
             (whole_digits == 7 && std::string_view(whole, 7) >= std::string_view("8388608"))) {
    return 0;
  }
  // An exponent, or a byte that would make the text no number at all (a leading zero).
  if (q < end && (isDigit(*q) || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-')) {
    return 0;
  }
  return static_cast<size_t>(q - p);
}

}  // namespace tarn::encode
