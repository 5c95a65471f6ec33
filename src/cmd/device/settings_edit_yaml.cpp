/*
 * Converts the YAML an editor saved back into compact JSON. yamlDocumentToJSON feeds the text to
 * yaml-cpp's event parser, and JSONBuilder builds a nlohmann::json tree from the events. It keeps
 * open sequences and mappings on its own stack and resolves untagged plain scalars through
 * plainScalar. The builder keeps the first decoding problem and the first conversion problem
 * apart. A second parse call then shows that no further document follows, before conversion
 * problems are reported and the tree is written.
 */
#include "cmd/device/settings_edit_yaml.h"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "core/strings.h"
#include "encode/json_writer.h"

namespace tarn::cmd::device {

namespace {

using nlohmann::json;

// Empty text never matches, so "0x" alone is not hex and a lone sign is not an integer.
bool allOf(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isDecimalFloat(std::string_view text) {
  // At most one leading sign is skipped; "+-1" then fails on its second sign.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  size_t i = 0;
  size_t int_digits = 0;
  size_t frac_digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++int_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++frac_digits;
  }
  // A digit is needed on at least one side of the point: "." and "-" fail, ".5" and "5." pass.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit, so "1e" and "1e+" fail.
    if (!allOf(text.substr(i), isDigit)) return false;
    i = text.size();
  }
  return i == text.size();
}

std::optional<json> integerValue(std::string_view text) {
  int base = 10;
  std::string_view digits = text;
  bool negative = false;
  // Prefixed forms take no sign and need at least one digit: "0o17" is 15 and "0x1F" is 31. "-0x1"
  // goes to the decimal branch and is not an integer.
  if (text.starts_with("0o") && allOf(text.substr(2), isOctal)) {
    base = 8;
    digits = text.substr(2);
  } else if (text.starts_with("0x") && allOf(text.substr(2), isHex)) {
    base = 16;
    digits = text.substr(2);
  } else {
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    if (!allOf(digits, isDigit)) return std::nullopt;
  }
  uint64_t magnitude = 0;
  // Parsed as unsigned so that the full magnitude of a negative number fits before its sign is
  // applied.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    if (!negative) return json(magnitude);
    // Negation is done in unsigned arithmetic, so "-9223372036854775808" (magnitude 2^63) gives
    // INT64_MIN. Larger negative magnitudes fall through to double, while positive values up to
    // 2^64-1 stay unsigned integers.
    if (magnitude <= uint64_t{1} << 63) return json(static_cast<int64_t>(0 - magnitude));
  }
  // Beyond 64 bits: the nearest double.
  if (base != 10) return std::nullopt;
  double value = 0;
  // digits holds only decimal digits here, so "18446744073709551616" becomes the double
  // 1.8446744073709552e19.
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return json(negative ? -value : value);
}

// The value of a plain (unquoted) scalar under the YAML 1.2 core schema; null is reported by
// the parser itself.
json plainScalar(const std::string& text) {
  // Only these three spellings of each word are booleans; "yes", "on" and "tRUE" stay text.
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  // Integers are tried before floats, so "10" stays an integer while "10.0" becomes a double.
  if (auto integer = integerValue(text)) return *integer;
  if (isDecimalFloat(text)) {
    std::string_view digits = text;
    // std::from_chars accepts a leading '-' but not '+', so only '+' is dropped.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An out-of-range result is set to infinity with the text's sign, and WriteJSON later rejects
    // it.
    if (ec == std::errc::result_out_of_range) value = digits.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    return value;
  }
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // ".inf" may carry a sign, but ".nan" is compared against the whole text, so "-.nan" stays text.
  if (body == ".inf" || body == ".Inf" || body == ".INF") return negative ? -HUGE_VAL : HUGE_VAL;
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::nan("");
  return text;
}

// yaml-cpp counts lines from zero; messages count from one.
std::string lineOf(const YAML::Mark& mark) { return fmt::format("line {}", mark.line + 1); }

// Builds one document's JSON tree from the parser's events, without recursion. The first
// problem is kept: a duplicate key is a decoding problem, a key JSON cannot hold a conversion
// problem (reported only after the document count is checked).
class JSONBuilder : public YAML::EventHandler {
 public:
  // Set when the outermost node is completed; left empty if that never happens.
  std::optional<json> root;
  std::optional<Error> decode_error;
  std::optional<Error> convert_error;

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  // The parser itself reports null for a null scalar.
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    complete(json(nullptr), anchor, mark);
  }
  // An alias copies the anchored value as it was when its node completed, and anchor 0 keeps the
  // copy from being stored again.
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) {
      fail(decode_error, Error(lineOf(mark) + ": unknown anchor"));
      // A placeholder null keeps the key and value order of an enclosing mapping intact after an
      // unknown anchor.
      complete(json(nullptr), 0, mark);
      return;
    }
    complete(it->second, 0, mark);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    // "?" marks a plain scalar; quoted and block scalars ("!") and explicit tags stay text,
    // except for the core tags of other types.
    json scalar = (tag == "?" || tag == "tag:yaml.org,2002:int" ||
                   tag == "tag:yaml.org,2002:float" || tag == "tag:yaml.org,2002:bool")
                      ? plainScalar(value)
                      : json(value);
    complete(std::move(scalar), anchor, mark);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    // Containers wait on frames_ until their end event, so deep nesting grows a vector instead of
    // the call stack.
    frames_.push_back(Frame{json::array(), anchor, mark});
  }
  void OnSequenceEnd() override { finishFrame(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    frames_.push_back(Frame{json::object(), anchor, mark});
  }
  void OnMapEnd() override { finishFrame(); }

 private:
  struct Frame {
    json value;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    // Mapping events alternate key then value; have_key says a key is waiting for its value.
    bool have_key = false;
    std::string key;
    std::map<std::string, int> key_lines;  // the line of each key, for duplicate reports
  };

  // Later errors of the same kind are dropped, so the reported error is the first one in the text.
  static void fail(std::optional<Error>& slot, Error error) {
    if (!slot) slot = std::move(error);
  }

  void finishFrame() {
    // Moved out before pop_back because complete hands the value to the frame that is then on top.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    complete(std::move(frame.value), frame.anchor, frame.mark);
  }

  void complete(json value, YAML::anchor_t anchor, const YAML::Mark& mark) {
    // The anchor keeps a copy of the finished value before it is moved into its parent.
    if (anchor != 0) anchors_[anchor] = value;
    if (frames_.empty()) {
      root = std::move(value);
      return;
    }
    Frame& top = frames_.back();
    if (top.value.is_array()) {
      top.value.push_back(std::move(value));
      return;
    }
    if (!top.have_key) {
      top.have_key = true;
      // The value that follows is stored under the empty key, but the recorded conversion error
      // fails the whole call.
      if (!value.is_string()) {
        fail(convert_error, Error::Format("{}: mapping key {} is not a string", lineOf(mark),
                                          encode::WriteJSON(value, 0).value_or(value.type_name())));
        top.key.clear();
        return;
      }
      top.key = value.get<std::string>();
      // key_lines belongs to one mapping, so the same key in sibling mappings is allowed. A repeat
      // still overwrites the earlier value, but the decode error fails the call.
      auto [it, fresh] = top.key_lines.emplace(top.key, mark.line + 1);
      if (!fresh) {
        fail(decode_error, Error::Format("{}: mapping key {} already defined at line {}",
                                         lineOf(mark), Quote(top.key), it->second));
      }
      return;
    }
    top.have_key = false;
    top.value[top.key] = std::move(value);
  }

  std::vector<Frame> frames_;
  std::map<YAML::anchor_t, json> anchors_;
};

Error yamlError(const YAML::Exception& e) {
  // yaml-cpp stops at its nesting limit with the words "bad file".
  std::string what = dynamic_cast<const YAML::DeepRecursion*>(&e) ? "nested too deeply" : e.msg;
  // An error without a position is reported without a line.
  if (e.mark.is_null()) return Error("yaml: " + what);
  return Error(fmt::format("yaml: line {}: {}", e.mark.line + 1, what));
}

}  // namespace

Result<std::string> yamlDocumentToJSON(std::string_view bytes) {
  // yaml-cpp parses from a stream, so the bytes are copied into one.
  std::istringstream in{std::string(bytes)};
  YAML::Parser parser(in);
  JSONBuilder first;
  try {
    // Returns false when there is no document, for example empty input or only comments; that is
    // reported as EOF.
    if (!parser.HandleNextDocument(first)) {
      return Fail(Error::Wrapf(Error("EOF"), "decode edited YAML: {}"));
    }
  } catch (const YAML::Exception& e) {
    return Fail(Error::Wrapf(yamlError(e), "decode edited YAML: {}"));
  }
  // Decoding problems in the first document are reported before looking for a second one.
  if (first.decode_error) {
    return Fail(Error::Wrapf(std::move(*first.decode_error), "decode edited YAML: {}"));
  }
  try {
    JSONBuilder second;
    // A fresh builder parses whatever follows; any further document fails, and a syntax error
    // there counts as a decoding error.
    if (parser.HandleNextDocument(second)) {
      return Fail("edited settings must contain exactly one YAML document");
    }
  } catch (const YAML::Exception& e) {
    return Fail(Error::Wrapf(yamlError(e), "decode edited YAML: {}"));
  }
  // Conversion problems wait until the document count is known, so a second document is reported
  // ahead of a bad key.
  if (first.convert_error) {
    return Fail(Error::Wrapf(std::move(*first.convert_error), "convert edited YAML to JSON: {}"));
  }
  // A root that was never set is written as null.
  auto text = encode::WriteJSON(first.root.value_or(json(nullptr)), 0);
  // Writing fails on values JSON cannot hold, such as ".inf", ".nan" or "1e999".
  if (!text) return Fail(Error::Wrapf(std::move(text.error()), "convert edited YAML to JSON: {}"));
  return text;
}

}  // namespace tarn::cmd::device
