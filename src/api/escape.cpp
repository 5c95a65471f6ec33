#include "api/escape.h"

namespace tarn::api {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void append_percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

}  // namespace

std::string EscapePathSegment(std::string_view segment) {
  std::string out;
  if (segment == "." || segment == "..") {
    for (size_t i = 0; i < segment.size(); ++i) out += "%2E";
    return out;
  }
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    switch (c) {
      case ':':
      case '@':
      case '&':
      case '=':
      case '+':
      case '$':
        out.push_back(static_cast<char>(c));
        break;
      default:
        if (is_unreserved(c))
          out.push_back(static_cast<char>(c));
        else
          append_percent(out, c);
    }
  }
  return out;
}

std::string EscapeQueryComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c))
      out.push_back(static_cast<char>(c));
    else if (c == ' ')
      out.push_back('+');
    else
      append_percent(out, c);
  }
  return out;
}

}  // namespace tarn::api
