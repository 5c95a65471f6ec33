#include "encode/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/strings.h"

namespace tarn::encode {

namespace {

// Shortest digits in the JSON layout: std::to_chars gives the shortest round-trip text but
// chooses between fixed and exponent form by length; JSON encoders conventionally switch to
// exponent form only outside [1e-6, 1e21). Writes into buf (64 bytes) and returns the end.
char* formatNumber(char* buf, double value) {
  double magnitude = std::fabs(value);
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  char* end = std::to_chars(buf, buf + 64, value, format).ptr;
  if (exponent) {
    // "1e-07" -> "1e-7": no padding of the exponent.
    char* e = std::find(buf, end, 'e');
    if (e + 2 < end && e[2] == '0') end = std::copy(e + 3, end, e + 2);
  }
  return end;
}

// The text of a float32 in [1e-3, 2^23) as formatFloat32 gives it, without a general
// conversion, or nullptr. There the double read from the float's shortest text prints as those
// digits in plain decimal form, so only the shortest digits are needed.
// Integers are their digits (every float there is within 1 of the next, so no shorter text
// reads back as it). Otherwise, with k decimals the candidate closest to the float is the
// integer nearest to value * 10^k (of two equally near, the even one), a product that is exact
// in double; it reads back as the float when it lies within the float's rounding interval: half
// an ulp on each side (a quarter below a power of two, where the next float down is closer),
// the edges included when the mantissa is even. The first k with such a candidate gives the
// shortest digits, as std::to_chars finds them; their last digit is never 0, else k - 1 would
// have had them.
char* formatFloat32Common(char* buf, float value) {
  float magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3f && magnitude < 0x1p23f)) return nullptr;
  char* p = buf;
  if (value < 0) *p++ = '-';
  auto whole = static_cast<int64_t>(magnitude);
  if (static_cast<float>(whole) == magnitude) return std::to_chars(p, buf + 64, whole).ptr;
  auto bits = std::bit_cast<uint32_t>(magnitude);
  int exponent = static_cast<int>(bits >> 23);  // biased; normal numbers only in this range
  double ulp = std::bit_cast<double>(static_cast<uint64_t>(exponent - 150 + 1023) << 52);
  bool even = (bits & 1) == 0;
  bool power_of_two = (bits & 0x7FFFFF) == 0;
  // Whether the decimal candidate / 10^k reads back as the float.
  auto reads_back = [&](int64_t candidate, double x, double half) {
    double diff = static_cast<double>(candidate) - x;  // exact: both have few enough bits
    double reach = diff < 0 && power_of_two ? half / 2 : half;
    double distance = std::fabs(diff);
    return distance < reach || (distance == reach && even);
  };
  double scale = 1;
  for (int k = 1; k <= 9; ++k) {
    scale *= 10;
    double x = static_cast<double>(magnitude) * scale;
    if (x >= 0x1p52) return nullptr;
    double half = ulp * scale / 2;
    auto below = static_cast<int64_t>(x);
    double fraction = x - static_cast<double>(below);
    // The nearest candidate, the even one of two equally near; failing that (the interval is
    // shorter below a power of two) the one on the other side.
    bool up = fraction > 0.5 || (fraction == 0.5 && below % 2 != 0);
    int64_t n = up ? below + 1 : below;
    if (!reads_back(n, x, half)) {
      n = up ? below : below + 1;
      if (fraction == 0 || !reads_back(n, x, half)) continue;
    }
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    int count = static_cast<int>(end - digits);
    if (count <= k) {
      *p++ = '0';
      *p++ = '.';
      p = std::fill_n(p, k - count, '0');
      return std::copy(digits, end, p);
    }
    p = std::copy(digits, end - k, p);
    *p++ = '.';
    return std::copy(end - k, end, p);
  }
  return nullptr;
}

// A float32 member is written as the double read back from the float's shortest text, laid out
// like any double. Readings mostly fall where formatFloat32Common gives the same text directly.
char* formatFloat32(char* buf, float value) {
  if (value != 0) {
    if (char* end = formatFloat32Common(buf, value)) return end;
  }
  char shortest[32];
  char* end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
  double widened = 0;
  std::from_chars(shortest, end, widened);
  return formatNumber(buf, widened);
}

void appendUnsigned(std::string& out, uint64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void appendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t plain_prefix = 0;
  while (plain_prefix < text.size() &&
         kPlainJSONBytes[static_cast<unsigned char>(text[plain_prefix])]) {
    ++plain_prefix;
  }
  if (plain_prefix == text.size()) {
    // Most texts need no escape: one copy, with room for both quotes made at once.
    size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* p = out.data() + at;
    *p++ = '"';
    p = std::copy(text.begin(), text.end(), p);
    *p = '"';
    return;
  }
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    // Runs of printable ASCII that need no escape are copied whole.
    size_t plain = i;
    while (plain < text.size() && kPlainJSONBytes[static_cast<unsigned char>(text[plain])]) ++plain;
    if (plain > i) {
      out.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    uint32_t cp = 0;
    size_t len = DecodeUTF8(text, i, cp);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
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
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      case 0x2028:
        out += "\\u2028";
        break;
      case 0x2029:
        out += "\\u2029";
        break;
      default:
        if (cp < 0x20) {
          out += "\\u00";
          out.push_back(kHex[cp >> 4]);
          out.push_back(kHex[cp & 0xF]);
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
}

template <typename Json>
class Writer {
 public:
  Writer(std::string& out, int indent) : out_(out), indent_(indent) {}

  Result<void> write(const Json& v, int depth) {
    switch (v.type()) {
      case nlohmann::json::value_t::null:
        out_ += "null";
        break;
      case nlohmann::json::value_t::boolean:
        out_ += v.template get<bool>() ? "true" : "false";
        break;
      case nlohmann::json::value_t::number_integer:
        AppendJSONInt(out_, v.template get<int64_t>());
        break;
      case nlohmann::json::value_t::number_unsigned:
        appendUnsigned(out_, v.template get<uint64_t>());
        break;
      case nlohmann::json::value_t::number_float: {
        if (auto r = AppendJSONDouble(out_, v.template get<double>()); !r) return r;
        break;
      }
      case nlohmann::json::value_t::string:
        appendEscaped(out_, v.template get_ref<const std::string&>());
        break;
      case nlohmann::json::value_t::array: {
        if (v.empty()) {
          out_ += "[]";
          break;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& item : v) {
          if (!first) out_.push_back(',');
          first = false;
          newline(depth + 1);
          if (auto r = write(item, depth + 1); !r) return r;
        }
        newline(depth);
        out_.push_back(']');
        break;
      }
      case nlohmann::json::value_t::object: {
        if (v.empty()) {
          out_ += "{}";
          break;
        }
        out_.push_back('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (!first) out_.push_back(',');
          first = false;
          newline(depth + 1);
          appendEscaped(out_, it.key());
          out_ += indent_ > 0 ? ": " : ":";
          if (auto r = write(it.value(), depth + 1); !r) return r;
        }
        newline(depth);
        out_.push_back('}');
        break;
      }
      case nlohmann::json::value_t::binary:
      case nlohmann::json::value_t::discarded:
        return Fail("json: unsupported value");
    }
    return Ok();
  }

 private:
  void newline(int depth) { AppendJSONNewline(out_, indent_, depth); }

  std::string& out_;
  int indent_;
};

template <typename Json>
Result<std::string> writeJson(const Json& value, int indent) {
  std::string out;
  if (auto r = Writer<Json>(out, indent).write(value, 0); !r) return Fail(r.error());
  return out;
}

}  // namespace

Result<std::string> WriteJSON(const nlohmann::ordered_json& value, int indent) {
  return writeJson(value, indent);
}
Result<std::string> WriteJSON(const nlohmann::json& value, int indent) {
  return writeJson(value, indent);
}

Result<void> AppendJSON(std::string& out, const nlohmann::ordered_json& value, int indent,
                        int depth) {
  return Writer<nlohmann::ordered_json>(out, indent).write(value, depth);
}

void AppendJSONNewline(std::string& out, int indent, int depth) {
  if (indent <= 0) return;
  // A line break and up to 64 blanks in one copy; deeper lines add the rest.
  static constexpr std::string_view kBreak =
      "\n                                                                ";
  size_t blanks = static_cast<size_t>(depth * indent);
  size_t first = std::min(blanks, kBreak.size() - 1);
  out.append(kBreak.substr(0, first + 1));
  if (blanks > first) out.append(blanks - first, ' ');
}

void AppendJSONString(std::string& out, std::string_view text) { appendEscaped(out, text); }

void AppendJSONInt(std::string& out, int64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

Result<void> AppendJSONDouble(std::string& out, double value) {
  if (!std::isfinite(value)) return Fail(Error::Format("json: unsupported value: {}", value));
  char buf[64];
  out.append(buf, formatNumber(buf, value));
  return Ok();
}

Result<void> AppendJSONFloat32(std::string& out, float value) {
  // The error names the value as the double it widens to, as writing it from a tree does.
  if (!std::isfinite(value)) return AppendJSONDouble(out, value);
  char buf[64];
  out.append(buf, formatFloat32(buf, value));
  return Ok();
}

bool IsPlainJSONString(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return kPlainJSONBytes[static_cast<unsigned char>(c)]; });
}

char* WriteJSONFloat32(char* p, float value) { return formatFloat32(p, value); }

std::string FormatJSONDouble(double value) {
  char buf[64];
  return std::string(buf, formatNumber(buf, value));
}

std::string FormatJSONFloat32(float value) {
  char buf[64];
  return std::string(buf, formatFloat32(buf, value));
}

std::string QuoteJSONString(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

}  // namespace tarn::encode
