/*
 * Turns --set key=value texts into a JSON object. Each value is typed by trying the boolean,
 * integer and floating-point parsers in turn, falling back to the raw string. Each parse helper
 * returns nullopt to hand the text on to the next rule.
 */
#include "cmd/device/shared/literal.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/strings.h"

namespace tarn::cmd::device {

namespace {

std::optional<bool> parseBool(std::string_view text) {
  // Matching is exact, so "yes" or "tRUE" are not booleans and end up as strings.
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view t : kTrue) {
    if (text == t) return true;
  }
  for (std::string_view f : kFalse) {
    if (text == f) return false;
  }
  return std::nullopt;
}

std::optional<int64_t> parseInt(std::string_view text) {
  // from_chars rejects a leading '+', so one is stripped here. A second sign after it is refused,
  // so "+5" gives 5 while "+-5" fails every rule and stays a string.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Trailing text or an out-of-range value fails, so "12abc" or a 20-digit number is left to
  // parseFloat.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool equalsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal or exponent form with an optional sign, or the words for infinity and
// not-a-number. Out-of-range magnitudes are not numbers (they fall through to a string).
std::optional<double> parseFloat(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equalsFold(body, "inf") || equalsFold(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (equalsFold(body, "nan")) return std::nan("");
  // from_chars would read a second '-' as part of the number, so "--5" would come out as 5; such
  // text is refused instead.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

nlohmann::json parseLiteral(std::string_view text) {
  if (auto b = parseBool(text)) return *b;
  if (auto i = parseInt(text)) return *i;
  if (auto d = parseFloat(text)) return *d;
  return std::string(text);
}

Result<nlohmann::json> ParseSetItems(const std::vector<std::string>& items) {
  nlohmann::json object = nlohmann::json::object();
  for (const std::string& item : items) {
    size_t eq = item.find('=');
    // eq == 0 rejects an empty key such as "=5". An empty value ("k=") is allowed: it matches no
    // other rule and becomes the empty string.
    if (eq == std::string::npos || eq == 0) {
      return Fail(Error::Format("invalid --set {} (expected key=value)", Quote(item)));
    }
    // Only the first '=' splits, so "a=b=c" sets a to the string "b=c". Assigning by key makes a
    // repeated key keep its last value.
    object[item.substr(0, eq)] = parseLiteral(std::string_view(item).substr(eq + 1));
  }
  return object;
}

}  // namespace tarn::cmd::device
