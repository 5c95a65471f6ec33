/*
 * Orders two texts by walking them in step. A digit run met at the same point in both is compared
 * as a number; any other pair is compared as unsigned bytes.
 */
#include "encode/natural_less.h"

#include <algorithm>

namespace tarn::encode {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
      size_t ai = i;
      size_t bj = j;
      while (ai < a.size() && isAsciiDigit(a[ai])) ++ai;
      while (bj < b.size() && isAsciiDigit(b[bj])) ++bj;
      std::string_view run_a = a.substr(i, ai - i);
      std::string_view run_b = b.substr(j, bj - j);
      std::string_view value_a = run_a.substr(std::min(run_a.find_first_not_of('0'), run_a.size()));
      std::string_view value_b = run_b.substr(std::min(run_b.find_first_not_of('0'), run_b.size()));
      // Once leading zeros are gone, the longer run is the larger number: "2" against "10" gives 1
      // < 2, so "fan2" sorts first.
      if (value_a.size() != value_b.size()) return value_a.size() < value_b.size();
      if (value_a != value_b) return value_a < value_b;
      if (run_a != run_b) return run_a < run_b;
      i = ai;
      j = bj;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // One side has run out. The shorter remainder sorts first, so "fan" < "fan2", and equal texts
  // give false.
  return a.size() - i < b.size() - j;
}

}  // namespace tarn::encode
