/*
 * Decides how a text becomes a YAML scalar and what a plain scalar means when read. NeedsQuotes
 * chains a syntax check with broad look-alike tests for the booleans, nulls, numbers and
 * timestamps of YAML 1.1 and 1.2. DoubleQuoted and LiteralBlockLines give the forms used when
 * plain will not do. PlainScalarValue resolves in the other direction under the narrower core
 * schema.
 */
#include "encode/yaml_scalar.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/strings.h"
#include "encode/shortest_number.h"

namespace tarn::encode {

namespace {

// Code points that YAML cannot carry unescaped: C0 and C1 controls, DEL, the byte order mark, and
// the YAML 1.1 line breaks NEL, LS and PS. Tab and line feed are listed too, as they are only
// safe in some places; callers treat line feeds separately.
bool isSpecial(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF || cp == 0x2028 ||
         cp == 0x2029;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An empty run counts as no match, so coreInteger needs at least one digit after 0o, after 0x and
// after a sign.
bool allOf(std::string_view s, std::string_view allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

// Integers and floats of YAML 1.1 and 1.2: decimal with underscores, 0x/0o/0b, base 60
// (1:30), fractions with or without leading digit, exponents, .inf and .nan.
bool looksNumeric(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == ".inf" || lower == ".nan") return true;
  // A size above two means at least one character after the prefix. A prefix with bad digits such
  // as "0xg" falls through to the decimal walk, which stops at the x and rejects it.
  if (lower.size() > 2 && lower[0] == '0') {
    std::string_view digits = std::string_view(lower).substr(2);
    if (lower[1] == 'x') return allOf(digits, "0123456789abcdef_");
    if (lower[1] == 'o') return allOf(digits, "01234567_");
    if (lower[1] == 'b') return allOf(digits, "01_");
  }
  size_t i = 0;
  size_t digits = 0;
  // Underscores may sit anywhere among the integer digits ("1_000"). Each base 60 group after a
  // colon takes one or two digits, so "1:30" matches and "1:" does not.
  if (i < s.size() && isDigit(s[i])) {
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) digits += isDigit(s[i++]);
    while (i < s.size() && s[i] == ':') {  // base 60 groups
      size_t start = ++i;
      while (i < s.size() && isDigit(s[i]) && i - start < 2) ++i;
      if (i == start) return false;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) digits += isDigit(s[i++]);
  }
  // At least one digit is needed overall, so ".", "_" and "-" are not numbers, while "1." and ".5"
  // are.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // An exponent marker needs digits: "1e5" and "1E-3" match, "1e" and "1e+" do not.
    if (i == start) return false;
  }
  return i == s.size();
}

// A date (2026-07-22), alone or followed by a time part: anything a YAML timestamp could be.
bool looksTimestamp(std::string_view s) {
  size_t i = 0;
  // run moves i over at most max digits and succeeds when it took at least min. So "2026-7-2"
  // passes, and a five-digit year fails at the dash check.
  auto run = [&](size_t min, size_t max) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i]) && i - start < max) ++i;
    return i - start >= min;
  };
  if (!run(4, 4) || i >= s.size() || s[i++] != '-') return false;
  if (!run(1, 2) || i >= s.size() || s[i++] != '-') return false;
  if (!run(1, 2)) return false;
  if (i == s.size()) return true;
  // After a full date only a time separator may follow: "2026-07-22 10:00" counts, "2026-07-22x"
  // does not.
  return s[i] == 'T' || s[i] == 't' || s[i] == ' ' || s[i] == '\t';
}

bool looksBoolOrNull(std::string_view s) {
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // These are matched after lower-casing, so "Yes" and "OFF" count too; "<<" and "=" are the merge
  // and value keys of YAML 1.1.
  static const char* const kWords[] = {"true", "false", "yes",  "no", "on", "off",
                                       "y",    "n",     "null", "~",  "<<", "="};
  for (const char* w : kWords) {
    if (lower == w) return true;
  }
  return false;
}

// Whether the text can stand as a plain scalar syntactically (not counting type resolution).
bool plainSyntaxOk(std::string_view s) {
  if (s.empty()) return false;
  static constexpr std::string_view kIndicators = "?:,[]{}#&*!|>'\"%@`";
  // A leading indicator would start a flow collection, anchor, alias, tag, block scalar, quoted
  // scalar, comment or directive, or is reserved.
  if (kIndicators.find(s[0]) != std::string_view::npos) return false;
  if (s[0] == '-' && (s.size() == 1 || s[1] == ' ')) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  // A reader drops outer blanks. A trailing colon or an inner ": " would make a mapping key, and "
  // #" would start a comment.
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) {
    return false;
  }
  // Each code point must decode and not be special; this also rules out tabs and line feeds, so
  // multi-line texts never stay plain.
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    if (len == 0 || isSpecial(cp)) return false;
    i += len;
  }
  return true;
}

constexpr std::string_view kDecimalDigits = "0123456789";

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  size_t i = 0;
  size_t int_digits = 0;
  size_t frac_digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++int_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++frac_digits;
  }
  // Integer and fraction digits are counted apart, so "1." and ".5" match while a lone "." does
  // not.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!allOf(text.substr(i), kDecimalDigits)) return false;
    i = text.size();
  }
  return i == text.size();
}

std::optional<nlohmann::json> coreInteger(std::string_view text) {
  int base = 10;
  std::string_view digits = text;
  bool negative = false;
  // The 0o and 0x forms take no sign: "-0x1" falls to the decimal branch and is not an integer.
  if (text.starts_with("0o") && allOf(text.substr(2), "01234567")) {
    base = 8;
    digits = text.substr(2);
  } else if (text.starts_with("0x") && allOf(text.substr(2), "0123456789abcdefABCDEF")) {
    base = 16;
    digits = text.substr(2);
  } else {
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    if (!allOf(digits, kDecimalDigits)) return std::nullopt;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    // A text without a minus is an unsigned value, so "+5" and "5" give the same number.
    if (!negative) return nlohmann::json(magnitude);
    // Magnitudes up to 2^63 fit after negation: 0 - magnitude wraps in unsigned arithmetic and the
    // cast gives the two's-complement value, so "-9223372036854775808" becomes the int64 minimum.
    // A larger negative magnitude goes on to the double path.
    if (magnitude <= uint64_t{1} << 63) return nlohmann::json(static_cast<int64_t>(0 - magnitude));
  }
  // Beyond 64 bits: the nearest double.
  if (base != 10) return std::nullopt;
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return nlohmann::json(negative ? -value : value);
}

}  // namespace

bool NeedsQuotes(std::string_view text, bool plain_timestamps) {
  if (!plainSyntaxOk(text)) return true;
  if (looksBoolOrNull(text) || looksNumeric(text)) return true;
  return !plain_timestamps && looksTimestamp(text);
}

std::string DoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (isSpecial(cp)) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += "\"";
  return out;
}

bool LiteralBlockLines(std::string_view s, std::vector<std::string_view>& lines,
                       bool& keep_newline) {
  if (s.find('\n') == std::string_view::npos) return false;
  // Only one final line feed can be carried. "|" keeps it, and another line feed left at the end
  // after stripping means the text needed more, which is refused.
  keep_newline = s.back() == '\n';
  if (keep_newline) s.remove_suffix(1);
  // A first line that is empty or starts with a blank is refused, and so is a text that was only a
  // line feed.
  if (s.empty() || s.back() == '\n' || s.front() == ' ' || s.front() == '\n') return false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    // Any special code point other than the line feed refuses the block, tabs and carriage returns
    // included.
    if (cp != '\n' && isSpecial(cp)) return false;
    i += len;
  }
  size_t start = 0;
  while (true) {
    size_t end = s.find('\n', start);
    // The last piece runs to the end of the text. "a\n\nb" gives "a", "", "b", while "a\nb\n"
    // gives "a", "b" with keep_newline set.
    std::string_view line = s.substr(start, end == std::string_view::npos ? end : end - start);
    // Empty lines pass; a line of blanks only, or one ending in a blank, refuses the whole block.
    if (!line.empty() && (line.back() == ' ' || line.find_first_not_of(' ') == line.npos)) {
      return false;
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::string FormatYAMLDouble(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  return FormatShortest(value);
}

nlohmann::json PlainScalarValue(std::string_view text) {
  // Only these three spellings are booleans under the core schema. yes, on and the like stay text
  // here, although NeedsQuotes quotes them.
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  // Integers are tried before floats, so "10" stays an integer and "10.0" becomes a double.
  if (auto integer = coreInteger(text)) return *integer;
  if (isCoreFloat(text)) {
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves value untouched when out of range, so it is set to infinity with the
    // text's sign: "1e400" gives +inf and "-1e400" gives -inf.
    if (ec == std::errc::result_out_of_range) value = digits.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return value;
  }
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") return negative ? -HUGE_VAL : HUGE_VAL;
  // NaN takes no sign because the check is on text, so "-.nan" stays text.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::nan("");
  // Everything else, null and ~ among them, is returned as the text itself.
  return std::string(text);
}

}  // namespace tarn::encode
