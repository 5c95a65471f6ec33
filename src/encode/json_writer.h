#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::encode {

// Writes a JSON tree as text the way tarn prints and sends documents: members in the tree's
// order, strings with the HTML-safe escapes (\u003c \u003e \u0026) and U+2028/U+2029 escaped,
// invalid UTF-8 replaced by U+FFFD, numbers in their shortest round-trip form (plain decimal for
// 1e-6 <= |x| < 1e21, exponent form such as 1e+21 or 1e-7 outside it).
// indent > 0 pretty-prints with that many spaces per level and ends without a newline;
// indent == 0 writes the compact form. A non-finite number is an error.
Result<std::string> WriteJSON(const nlohmann::ordered_json& value, int indent = 2);
Result<std::string> WriteJSON(const nlohmann::json& value, int indent = 2);

// The number layouts used by the writer, exposed for the YAML emitter and the wire model.
std::string FormatJSONDouble(double value);
// Shortest text that reads back to the same single-precision value ("45.3" for 45.3f), laid out
// like FormatJSONDouble of the double that text reads as (which is how the wire model writes a
// float32 through a tree).
std::string FormatJSONFloat32(float value);
// A JSON string literal, quotes included, with the escapes described above.
std::string QuoteJSONString(std::string_view text);

// The pieces of the writer, for writers that produce the same text without a tree
// (JSONStream). Each appends to out.
// value at nesting depth (its first line is not indented; the lines after it are).
Result<void> AppendJSON(std::string& out, const nlohmann::ordered_json& value, int indent,
                        int depth);
// A line break and the indentation of depth; nothing when indent is 0.
void AppendJSONNewline(std::string& out, int indent, int depth);
void AppendJSONString(std::string& out, std::string_view text);
void AppendJSONInt(std::string& out, int64_t value);
// Non-finite values are an error ("json: unsupported value: inf"), and nothing is appended.
Result<void> AppendJSONDouble(std::string& out, double value);
Result<void> AppendJSONFloat32(std::string& out, float value);

// The same texts written at p, for writers that make room first; each returns the end.
// The bytes that a string's text is written with as they are: printable ASCII that needs no
// escape (the HTML-safe ones included).
inline constexpr std::array<bool, 256> kPlainJSONBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();
// Whether text is written between its quotes as it is (all of its bytes are kPlainJSONBytes).
bool IsPlainJSONString(std::string_view text);
// A finite float32 as AppendJSONFloat32 writes it, in at most kMaxJSONNumber bytes.
inline constexpr size_t kMaxJSONNumber = 64;
char* WriteJSONFloat32(char* p, float value);

}  // namespace tarn::encode
