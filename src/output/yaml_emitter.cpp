/*
 * Turns an ordered JSON tree into YAML text that reads back as the same values. EmitYAML builds an
 * Emitter that walks the tree depth-first and appends to one output string: non-empty mappings and
 * sequences become indented block lines, and scalars and empty containers each end a line. A
 * string is written plain, as a literal block, or double-quoted, as chosen by literal_lines and
 * NeedsQuotes. NeedsQuotes uses helpers that reject text a YAML reader would take as another type
 * or as syntax. Invalid UTF-8 or an unsupported value records an error, and run then returns that
 * error instead of the text.
 */
#include "output/yaml_emitter.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/strings.h"

namespace tarn::output {

namespace {

using Json = nlohmann::ordered_json;

// True only when every sequence decodes, with a decoded length of zero marking an undecodable one;
// an empty string counts as valid.
bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Code points that YAML cannot carry unescaped: C0 and C1 controls, DEL, the byte order mark, and
// the YAML 1.1 line breaks NEL, LS and PS. Tab and line feed are listed too, as they are only
// safe in some places; callers treat line feeds separately.
bool is_special(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFEFF || cp == 0x2028 ||
         cp == 0x2029;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An empty s is false, so a prefix with no digits after it never counts as a number here.
bool all_of(std::string_view s, std::string_view allowed) {
  return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

// Integers and floats of YAML 1.1 and 1.2: decimal with underscores, 0x/0o/0b, base 60
// (1:30), fractions with or without leading digit, exponents, .inf and .nan.
bool looks_numeric(std::string_view s) {
  // One sign is stripped, so "-0x1f" and "+.inf" are judged like their unsigned forms.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == ".inf" || lower == ".nan") return true;
  if (lower.size() > 2 && lower[0] == '0') {
    std::string_view digits = std::string_view(lower).substr(2);
    if (lower[1] == 'x') return all_of(digits, "0123456789abcdef_");
    if (lower[1] == 'o') return all_of(digits, "01234567_");
    if (lower[1] == 'b') return all_of(digits, "01_");
  }
  size_t i = 0;
  size_t digits = 0;
  if (i < s.size() && is_digit(s[i])) {
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) digits += is_digit(s[i++]);
    while (i < s.size() && s[i] == ':') {  // base 60 groups
      size_t start = ++i;
      while (i < s.size() && is_digit(s[i]) && i - start < 2) ++i;
      if (i == start) return false;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) digits += is_digit(s[i++]);
  }
  // Rejects text with no digits before an exponent, such as ".", "_" or "e5".
  if (digits == 0) return false;
  // An exponent must have digits: "1e" is false and "1e+5" is true.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  // Any leftover character makes the text non-numeric, so "12abc" is false.
  return i == s.size();
}

// A date (2026-07-22), alone or followed by a time part: anything a YAML timestamp could be.
bool looks_timestamp(std::string_view s) {
  // run consumes up to max digits starting at i and reports whether at least min were taken. The
  // year must be exactly four digits and the month and day one or two, so "2026-7-2" matches.
  size_t i = 0;
  auto run = [&](size_t min, size_t max) {
    size_t start = i;
    while (i < s.size() && is_digit(s[i]) && i - start < max) ++i;
    return i - start >= min;
  };
  // Bounds are checked before each separator is read. Only the character after the day is
  // inspected, so any 'T' or blank suffix counts as a timestamp, while any other suffix does not.
  if (!run(4, 4) || i >= s.size() || s[i++] != '-') return false;
  if (!run(1, 2) || i >= s.size() || s[i++] != '-') return false;
  if (!run(1, 2)) return false;
  if (i == s.size()) return true;
  return s[i] == 'T' || s[i] == 't' || s[i] == ' ' || s[i] == '\t';
}

// Compares the whole lower-cased text against the word list, so "Yes" and "NULL" match but
// "yesterday" does not.
bool looks_bool_or_null(std::string_view s) {
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  static const char* const kWords[] = {"true", "false", "yes",  "no", "on", "off",
                                       "y",    "n",     "null", "~",  "<<", "="};
  for (const char* w : kWords) {
    if (lower == w) return true;
  }
  return false;
}

// Whether the text can stand as a plain scalar syntactically (not counting type resolution).
bool plain_syntax_ok(std::string_view s) {
  // An empty string is never plain, so it is always written quoted as "".
  if (s.empty()) return false;
  static constexpr std::string_view kIndicators = "?:,[]{}#&*!|>'\"%@`";
  // A leading indicator would open a flow collection, comment, anchor, alias, tag, block scalar,
  // directive or quoted scalar.
  if (kIndicators.find(s[0]) != std::string_view::npos) return false;
  // A lone "-" or "- x" would read as a sequence entry, while "-1" and "-x" pass.
  if (s[0] == '-' && (s.size() == 1 || s[1] == ' ')) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  // Edge spaces would be trimmed by a reader, and a trailing ':' would make the text read as a
  // key.
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  // An inner ": " would split the text into a key and a value, and " #" would start a comment.
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) {
    return false;
  }
  // An undecodable sequence or any special code point, tab and line feed included, forces quoting.
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    if (len == 0 || is_special(cp)) return false;
    i += len;
  }
  return true;
}

// Decodes each code point and escapes it, copying all other code points through as their original
// bytes.
std::string double_quoted(std::string_view s) {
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
        } else if (is_special(cp)) {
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

// Splits a multi-line text for a literal block ("|" or "|-"), or returns false when a literal
// block would not read back exactly (control characters, tabs, a leading blank that would be
// taken for indentation, blank-only lines, more than one trailing line feed).
bool literal_lines(std::string_view s, std::vector<std::string_view>& lines, bool& keep_newline) {
  // Text on a single line never becomes a literal block.
  if (s.find('\n') == std::string_view::npos) return false;
  // One trailing line feed is kept by the "|" (clip) header and its absence by "|-" (strip), so
  // exactly one is removed before the checks.
  keep_newline = s.back() == '\n';
  if (keep_newline) s.remove_suffix(1);
  // Rejects text that was only "\n", text that still ends in a line feed ("a\n\n" would lose one
  // under clip), and a leading blank or empty first line.
  if (s.empty() || s.back() == '\n' || s.front() == ' ' || s.front() == '\n') return false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(s, i, cp);
    // Line feeds are the only special code point allowed here, so a tab rejects the text.
    if (cp != '\n' && is_special(cp)) return false;
    i += len;
  }
  size_t start = 0;
  while (true) {
    size_t end = s.find('\n', start);
    // A length of npos takes the rest of the text as the last line.
    std::string_view line = s.substr(start, end == std::string_view::npos ? end : end - start);
    // A line with trailing spaces or only spaces is rejected. An empty line is allowed and is
    // written without indentation.
    if (!line.empty() && (line.back() == ' ' || line.find_first_not_of(' ') == line.npos)) {
      return false;
    }
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// Single-use: each call to run appends to the same out_ and error_, so EmitYAML makes a fresh
// Emitter for every tree.
class Emitter {
 public:
  explicit Emitter(const YAMLOptions& options) : options_(options) {}

  // A non-empty top-level container starts at column 0. Anything else is one scalar whose
  // literal-block lines sit at column max(indent, 1). With indent 2, "a\nb" gives "|-\n  a\n
  // b\n".
  Result<std::string> run(const Json& tree) {
    if (is_block(tree)) {
      node(tree, 0);
    } else {
      scalar(tree, static_cast<size_t>(std::max(options_.indent, 1)));
    }
    // Output appended before the error was recorded is discarded.
    if (error_) return Fail(*error_);
    return std::move(out_);
  }

 private:
  // Empty containers are not blocks; scalar writes them inline as {} or [].
  static bool is_block(const Json& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

  // Writes a non-empty mapping or sequence whose lines start at column col.
  void node(const Json& v, size_t col) {
    if (v.is_object()) {
      mapping(v, col);
    } else {
      sequence(v, col);
    }
  }

  // Iterators are collected so keys can be reordered without copying values. Without sort_keys,
  // the tree's insertion order is kept.
  void mapping(const Json& m, size_t col) {
    std::vector<Json::const_iterator> items;
    for (auto it = m.begin(); it != m.end(); ++it) items.push_back(it);
    if (options_.sort_keys) {
      std::stable_sort(items.begin(), items.end(),
                       [](const auto& a, const auto& b) { return NaturalLess(a.key(), b.key()); });
    }
    // Column for nested block lines and literal-block lines: col 0 with indent 2 puts them at
    // column 2.
    size_t child = col + static_cast<size_t>(options_.indent);
    for (const auto& it : items) {
      out_.append(col, ' ');
      key(it.key());
      out_.push_back(':');
      // A non-empty container value goes on the following lines; anything else follows "key: " on
      // the same line.
      if (is_block(it.value())) {
        out_.push_back('\n');
        node(it.value(), child);
      } else {
        out_.push_back(' ');
        scalar(it.value(), child);
      }
    }
  }

  void sequence(const Json& s, size_t col) {
    for (const auto& item : s) {
      if (is_block(item)) {
        // The item's first line starts right after "- ": write it two columns in, then put the
        // dash into the first line's indentation.
        size_t start = out_.size();
        node(item, col + 2);
        // Works because every node begins with at least col+2 spaces. For col 0, {"a":1,"b":2} is
        // first written as "  a: 1\n  b: 2\n" and becomes "- a: 1\n  b: 2\n"; [[1]] becomes "- -
        // 1\n".
        out_.replace(start + col, 2, "- ");
      } else {
        out_.append(col, ' ');
        out_ += "- ";
        // Passing col+2 puts a literal block's lines under the item text, not under the dash.
        scalar(item, col + 2);
      }
    }
  }

  // Keys use the same quoting test as values but never become literal blocks; a multi-line key
  // fails plain_syntax_ok and is double-quoted with \n.
  void key(const std::string& k) {
    // Nothing is written for the key and emission goes on, but run returns the recorded error.
    if (!valid_utf8(k)) {
      fail();
      return;
    }
    out_ += NeedsQuotes(k, options_.plain_timestamps) ? double_quoted(k) : k;
  }

  // Writes a scalar or an empty container and ends the line; a literal block's lines are
  // indented to col.
  void scalar(const Json& v, size_t col) {
    // Floats go through FormatYAMLDouble so that NaN and the infinities get YAML spellings.
    switch (v.type()) {
      case Json::value_t::null:
        out_ += "null";
        break;
      case Json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
        out_ += std::to_string(v.get<int64_t>());
        break;
      case Json::value_t::number_unsigned:
        out_ += std::to_string(v.get<uint64_t>());
        break;
      case Json::value_t::number_float:
        out_ += FormatYAMLDouble(v.get<double>());
        break;
      case Json::value_t::object:
        out_ += "{}";
        break;
      case Json::value_t::array:
        out_ += "[]";
        break;
      case Json::value_t::string:
        // text writes its own line endings, so the shared newline below is skipped.
        text(v.get_ref<const std::string&>(), col);
        return;
      case Json::value_t::binary:
      case Json::value_t::discarded:
        // Binary and discarded values have no YAML form. The error replaces any earlier one, and
        // the walk continues.
        error_ = Error("yaml: unsupported value");
        break;
    }
    out_.push_back('\n');
  }

  void text(const std::string& s, size_t col) {
    if (!valid_utf8(s)) {
      fail();
      return;
    }
    std::vector<std::string_view> lines;
    bool keep_newline = false;
    // For a literal block, the header follows "key: " on the current line and the content lines
    // sit at col: "a\nb\n" at col 2 gives "|\n  a\n  b\n".
    if (literal_lines(s, lines, keep_newline)) {
      out_ += keep_newline ? "|\n" : "|-\n";
      for (auto line : lines) {
        if (!line.empty()) out_.append(col, ' ');
        out_.append(line);
        out_.push_back('\n');
      }
      return;
    }
    // Otherwise the text stays on one line, plain or double-quoted, with line feeds escaped as \n.
    out_ += NeedsQuotes(s, options_.plain_timestamps) ? double_quoted(s) : s;
    out_.push_back('\n');
  }

  void fail() {
    // Only the first UTF-8 failure is kept.
    if (!error_) error_ = Error("yaml: text is not valid UTF-8");
  }

  YAMLOptions options_;
  std::string out_;
  std::optional<Error> error_;
};

}  // namespace

// Plain only if the text is valid plain syntax and would not resolve to a bool, null or number, or
// to a timestamp unless plain_timestamps. "yes", "1:30" and "0x1f" are quoted, "v1.2" stays plain.
bool NeedsQuotes(std::string_view text, bool plain_timestamps) {
  if (!plain_syntax_ok(text)) return true;
  if (looks_bool_or_null(text) || looks_numeric(text)) return true;
  return !plain_timestamps && looks_timestamp(text);
}

// Shortest round-trip digits from to_chars. The scientific form's exponent picks the output:
// exponents -4 to 5 use fixed notation (0.0001 gives "0.0001", 1.5 gives "1.5"), others stay
// scientific (1e6 gives "1e+06").
std::string FormatYAMLDouble(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  int exponent = 0;
  auto e = sci.find('e');
  // from_chars does not accept a leading '+', so it is skipped; a '-' is left for from_chars to
  // parse.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(sci);
  auto [fixed_end, fixed_ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed_end);
}

// Digit runs compare by numeric value and other characters by unsigned byte, so "node2" sorts
// before "node10".
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      size_t ai = i;
      size_t bj = j;
      while (ai < a.size() && is_digit(a[ai])) ++ai;
      while (bj < b.size() && is_digit(b[bj])) ++bj;
      std::string_view run_a = a.substr(i, ai - i);
      std::string_view run_b = b.substr(j, bj - j);
      // Strips leading zeros; an all-zero run becomes empty, so "000" and "0" have equal value and
      // are then ordered by their raw runs.
      std::string_view value_a = run_a.substr(std::min(run_a.find_first_not_of('0'), run_a.size()));
      std::string_view value_b = run_b.substr(std::min(run_b.find_first_not_of('0'), run_b.size()));
      if (value_a.size() != value_b.size()) return value_a.size() < value_b.size();
      if (value_a != value_b) return value_a < value_b;
      // Equal values with different padding still get an order: "a01" sorts before "a1" because
      // '0' < '1'.
      if (run_a != run_b) return run_a < run_b;
      i = ai;
      j = bj;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // When one string runs out first, the shorter remainder sorts first ("a" before "ab"); equal
  // strings give false.
  return a.size() - i < b.size() - j;
}

// A fresh Emitter per call, so no output or error carries over between calls.
Result<std::string> EmitYAML(const nlohmann::ordered_json& tree, const YAMLOptions& options) {
  return Emitter(options).run(tree);
}

}  // namespace tarn::output
