/*
 * Renders query values as text and joins name/value pairs into a sorted, form-encoded string.
 */
#include "api/query.h"

#include "api/escape.h"

namespace tarn::api {

std::string QueryValueText(int64_t value) { return std::to_string(value); }
std::string QueryValueText(const std::string& value) { return value; }
std::string QueryValueText(const Time& value) { return FormatRFC3339(value); }

std::string EncodeForm(std::vector<std::pair<std::string, std::string>> pairs) {
  // Stable, so [("b","2"),("a","1"),("b","0")] becomes "a=1&b=2&b=0".
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, value] : pairs) {
    // An empty list yields an empty string with no separator.
    if (!out.empty()) out.push_back('&');
    out += EscapeQueryComponent(name);
    out.push_back('=');
    out += EscapeQueryComponent(value);
  }
  return out;
}

}  // namespace tarn::api
