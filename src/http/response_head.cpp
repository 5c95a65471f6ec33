/*
 * Parses raw header lines into a ResponseHead, trimming blanks and line endings off status codes,
 * reason phrases and field values.
 */
#include "http/response_head.h"

#include <algorithm>
#include <charconv>

namespace tarn::http {

namespace {

std::string_view trimLine(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

void ResponseHead::AddLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    fields.clear();
    reason.clear();
    code = 0;
    // For "HTTP/1.1 404 Not Found", the text after the first space trims to "404 Not Found", the
    // digits up to the next space parse to 404, and "Not Found" becomes the reason; a line with no
    // space leaves code 0.
    auto rest = trimLine(line.substr(std::min(line.find(' '), line.size())));
    auto digits_end = std::min(rest.find(' '), rest.size());
    std::from_chars(rest.data(), rest.data() + digits_end, code);
    reason = std::string(trimLine(rest.substr(digits_end)));
    return;
  }
  if (trimLine(line).empty()) return;
  if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
    // A folded continuation line belongs to the previous field.
    fields.back().second += " " + std::string(trimLine(line));
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  fields.emplace_back(trimLine(line.substr(0, colon)), trimLine(line.substr(colon + 1)));
}

}  // namespace tarn::http
