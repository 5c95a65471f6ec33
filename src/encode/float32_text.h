#pragma once

// Number texts that a float32 member writes back unchanged: a text in this form can be copied
// from an answer into a document instead of being read and written again.

#include <cstddef>
#include <string_view>

namespace tarn::encode {

// The length of the JSON number that starts at p (and ends at or before end) when it is exactly
// the text that WriteJSONFloat32 writes for the float it reads as; 0 when it is not, or when
// that is not certain. Certain are: 0; integers below 2^23, which a float holds exactly; and
// plain decimals from 0.001 with at most six significant digits and no trailing zero, which
// are the shortest text of the float nearest to them (no other text of six digits or fewer
// reads as that float). Always inlined: answers hold thousands of numbers.
[[gnu::always_inline]] inline size_t CanonicalFloat32Length(const char* p, const char* end) {
  auto digitsFrom = [end](const char* q) {
    while (q < end && static_cast<unsigned char>(*q - '0') <= 9) ++q;
    return q;
  };
  const char* whole = p < end && *p == '-' ? p + 1 : p;
  const char* q = digitsFrom(whole);
  const auto whole_digits = static_cast<size_t>(q - whole);
  if (whole_digits == 0 || (*whole == '0' && whole_digits > 1)) return 0;  // none, or a leading 0
  if (q < end && *q == '.') {
    const char* fraction = q + 1;
    q = digitsFrom(fraction);
    const auto fraction_digits = static_cast<size_t>(q - fraction);
    if (fraction_digits == 0 || q[-1] == '0') return 0;
    size_t significant = whole_digits + fraction_digits;
    if (*whole == '0') {
      size_t zeros = 0;
      while (fraction[zeros] == '0') ++zeros;
      if (zeros > 2) return 0;  // below 0.001
      significant = fraction_digits - zeros;
    }
    if (significant > 6) return 0;
  } else if (*whole == '0') {
    if (whole != p) return 0;  // -0
  } else if (whole_digits >= 7 &&
             (whole_digits > 7 || std::string_view(whole, 7) >= std::string_view("8388608"))) {
    return 0;
  }
  // An exponent, or a byte that would make the text no number at all.
  if (q < end && (*q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-')) return 0;
  return static_cast<size_t>(q - p);
}

}  // namespace tarn::encode
