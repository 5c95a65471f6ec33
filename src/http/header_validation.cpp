/*
 * Checks method names, header field names and header values byte by byte before they are sent.
 */
#include "http/header_validation.h"

#include <algorithm>

namespace tarn::http {

bool ValidToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c > 0x20 && c < 0x7f &&
           std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
  });
}

bool ValidHeaderValue(std::string_view text) {
  // The explicit length keeps NUL in the set; a view built from the literal alone would end before
  // it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace tarn::http
