#include "encode/shortest_number.h"

#include <charconv>

namespace tarn::encode {

namespace {

template <typename F>
std::string formatShortest(F value) {
  char buf[64];
  // The shortest round-trip digits; the scientific form tells the decimal exponent and is
  // already laid out as wanted ("1e+06", "4.53e-05").
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  int exponent = 0;
  auto e = sci.find('e');
  if (e == std::string_view::npos) return std::string(sci);  // nan, inf
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(sci);
  auto [fixed_end, fixed_ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed_end);
}

}  // namespace

std::string FormatShortest(double value) { return formatShortest(value); }
std::string FormatShortest(float value) { return formatShortest(value); }

}  // namespace tarn::encode
