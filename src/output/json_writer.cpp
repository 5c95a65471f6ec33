/*
 * Writes nlohmann trees as JSON text through a recursive Writer that appends to one string. It
 * also provides the number and string layouts used elsewhere. Container members are separated by
 * commas and, when indent is above 0, each starts on a new line indented by depth times indent
 * spaces; an empty container stays "[]" or "{}". Strings go through append_escaped, which copies
 * plain ASCII runs whole and decodes everything else as UTF-8. A non-finite double, or a binary or
 * discarded value, stops the walk, and the error is returned in place of any text.
 */
#include "output/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/strings.h"

namespace tarn::output {

namespace {

// Shortest digits in the JSON layout: std::to_chars gives the shortest round-trip text but
// chooses between fixed and exponent form by length; JSON encoders conventionally switch to
// exponent form only outside [1e-6, 1e21).
template <typename F>
std::string format_number(F value) {
  char buf[64];
  double magnitude = std::fabs(static_cast<double>(value));
  // Zero takes the fixed form and is written "0". For example, 123456.5 is fixed ("123456.5")
  // while 1e21 switches to scientific form.
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format);
  std::string text(buf, end);
  if (exponent) {
    // "1e-07" -> "1e-7": no padding of the exponent.
    auto e = text.find('e');
    // Traced: 1e-7 in scientific form gives "1e-07". text[e+2] is '0', so it is erased, giving
    // "1e-7". For "1e+21", text[e+2] is '2' and the text is kept. The size check leaves at least
    // one exponent digit.
    if (e != std::string::npos && e + 2 < text.size() && text[e + 2] == '0') {
      text.erase(e + 2, 1);
    }
  }
  return text;
}

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    // Runs of printable ASCII that need no escape are copied whole.
    size_t plain = i;
    while (plain < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[plain]);
      // A run stops at control bytes, DEL, any byte of 0x80 or above (these are decoded as UTF-8
      // below), the quote, the backslash and the three HTML characters.
      if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
        break;
      }
      ++plain;
    }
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
  explicit Writer(int indent) : indent_(indent) {}

  // depth is v's nesting level. It sets the indent of v's members (depth + 1) and of its closing
  // bracket (depth).
  Result<void> write(const Json& v, int depth) {
    switch (v.type()) {
      case nlohmann::json::value_t::null:
        out_ += "null";
        break;
      case nlohmann::json::value_t::boolean:
        out_ += v.template get<bool>() ? "true" : "false";
        break;
      case nlohmann::json::value_t::number_integer:
        out_ += std::to_string(v.template get<int64_t>());
        break;
      case nlohmann::json::value_t::number_unsigned:
        out_ += std::to_string(v.template get<uint64_t>());
        break;
      case nlohmann::json::value_t::number_float: {
        double d = v.template get<double>();
        // NaN and infinities have no JSON form, so they are reported instead of written.
        if (!std::isfinite(d)) {
          return Fail(Error::Format("json: unsupported value: {}", d));
        }
        out_ += format_number(d);
        break;
      }
      case nlohmann::json::value_t::string:
        append_escaped(out_, v.template get_ref<const std::string&>());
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
          // A nested error returns at once, and write_json discards the partial text.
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
          append_escaped(out_, it.key());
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

  std::string take() { return std::move(out_); }

 private:
  void newline(int depth) {
    if (indent_ <= 0) return;
    out_.push_back('\n');
    out_.append(static_cast<size_t>(depth * indent_), ' ');
  }

  int indent_;
  std::string out_;
};

template <typename Json>
Result<std::string> write_json(const Json& value, int indent) {
  Writer<Json> writer(indent);
  if (auto r = writer.write(value, 0); !r) return Fail(r.error());
  return writer.take();
}

}  // namespace

Result<std::string> WriteJSON(const nlohmann::ordered_json& value, int indent) {
  return write_json(value, indent);
}
Result<std::string> WriteJSON(const nlohmann::json& value, int indent) {
  return write_json(value, indent);
}

std::string FormatJSONDouble(double value) { return format_number(value); }
std::string FormatJSONFloat32(float value) { return format_number(value); }

std::string QuoteJSONString(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace tarn::output
