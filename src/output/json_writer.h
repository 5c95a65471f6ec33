#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"

namespace tarn::output {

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
// like FormatJSONDouble.
std::string FormatJSONFloat32(float value);
// A JSON string literal, quotes included, with the escapes described above.
std::string QuoteJSONString(std::string_view text);

}  // namespace tarn::output
