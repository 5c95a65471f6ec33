#pragma once

// The key=value items of --set, shared by "settings patch" and "cmd".

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarn::cmd::device {

// The JSON value of a --set value text; the first rule that accepts it wins: a boolean ("1",
// "t", "T", "TRUE", "true", "True" and their false forms), a base-10 signed 64-bit integer, a
// 64-bit floating-point number (also inf and nan in any capitalisation, which the JSON encoder
// later refuses), otherwise the text itself as a string.
nlohmann::json parseLiteral(std::string_view text);

// The object of --set items: each cut at its first "=" into a literal key and a value through
// parseLiteral; a later key replaces an earlier one. An item without "=" or with an empty key
// fails with "invalid --set %q (expected key=value)".
Result<nlohmann::json> ParseSetItems(const std::vector<std::string>& items);

}  // namespace tarn::cmd::device
