#pragma once

// The table of a settings schema: one row per field of its JSON Schema, with the field's type,
// constraints and description.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/settings.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// The rows (FIELD, TYPE, CONSTRAINTS, DESCRIPTION) of the schema's values_schema; the schema's
// own id and description are not rows.
std::vector<std::vector<std::string>> settingsSchemaToRows(const dm::SettingsSchema& schema);

// Appends a row per property of schema["properties"], in byte order of the names, named
// prefix + "." + name below the top level. Outside a nested walk, an object with properties is
// replaced by its fields (one level deep only: inside it an object is a row of type object).
void walkSchemaProperties(std::string_view prefix, const nlohmann::json& schema, bool nested,
                          std::vector<std::vector<std::string>>& rows);

// "required", the enum values joined by "|", the range ("0-100", ">=10", "<=1e+06", by the
// presence of minimum and maximum) and the item fields ("item{percent,temperature_c}"), the
// parts that apply joined by a blank.
std::string schemaConstraintString(const nlohmann::json& field, bool required);

}  // namespace tarn::cmd::device
