#include "http/response_head.h"

#include <algorithm>
#include <charconv>

namespace tarn::http {

namespace {

std::string_view trim_line(std::string_view s) {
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
    auto rest = trim_line(line.substr(std::min(line.find(' '), line.size())));
    auto digits_end = std::min(rest.find(' '), rest.size());
    std::from_chars(rest.data(), rest.data() + digits_end, code);
    reason = std::string(trim_line(rest.substr(digits_end)));
    return;
  }
  if (trim_line(line).empty()) return;
  if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
    // A folded continuation line belongs to the previous field.
    fields.back().second += " " + std::string(trim_line(line));
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  fields.emplace_back(trim_line(line.substr(0, colon)), trim_line(line.substr(colon + 1)));
}

}  // namespace tarn::http
