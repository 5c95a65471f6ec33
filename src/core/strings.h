#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A text in double quotes with backslash escapes, as %q writes it: printable characters
// (including non-ASCII ones) stay, quotes, backslashes and control characters are escaped, and
// bytes that are not valid UTF-8 are written as \x followed by two hexadecimal digits.
std::string Quote(std::string_view text);

// Splits at every occurrence of sep; "" gives one empty piece.
std::vector<std::string> Split(std::string_view text, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
std::string_view TrimSpace(std::string_view text);
bool HasPrefix(std::string_view text, std::string_view prefix);
bool HasSuffix(std::string_view text, std::string_view suffix);
std::string ToLower(std::string_view text);
// Decodes the UTF-8 sequence that starts at text[i] into code_point and returns its length in
// bytes, or 0 when the bytes there are not valid UTF-8 (overlong forms and surrogates included).
size_t DecodeUTF8(std::string_view text, size_t i, uint32_t& code_point);

// Number of Unicode code points in a UTF-8 text (invalid bytes count one each).
size_t CodePointCount(std::string_view text);

}  // namespace tarn
