/*
 * Escapes URL parts through the HTTP module, adding only the dot-segment case for paths.
 */
#include "api/escape.h"

#include "http/url.h"

namespace tarn::api {

std::string EscapePathSegment(std::string_view segment) {
  if (segment == "." || segment == "..") {
    std::string out;
    // ".." gives "%2E%2E".
    for (size_t i = 0; i < segment.size(); ++i) out += "%2E";
    return out;
  }
  return http::PathEscape(segment);
}

std::string EscapeQueryComponent(std::string_view text) { return http::QueryEscape(text); }

}  // namespace tarn::api
