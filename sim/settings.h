#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sim/machine.h"
#include "sim/wire.h"

namespace tarn::sim {

// The values a fan starts with: policy mode with curves for drives, NVMe and the board.
nlohmann::json DefaultFanSettings();

// Applies a JSON merge patch (RFC 7386) to target: an object patch merges member by member,
// a null member removes that member, any other patch replaces the target whole.
void MergePatch(nlohmann::json& target, const nlohmann::json& patch);

// The SettingsSchema record (description, id, values_schema) of a known schema id, or null.
const nlohmann::json* FindSettingsSchema(std::string_view id);

// Checks values against the subset of JSON Schema the host's schemas use (type, enum,
// minimum, maximum, properties, required, additionalProperties, items). Whole numbers in
// integer fields are normalised to integers. Returns the first problem found, or empty.
std::string CheckValues(const nlohmann::json& schema, nlohmann::json& values,
                        const std::string& path = "values");

// The SettingsDocument of a device that has settings.
nlohmann::json SettingsDocumentJson(const Device& device);

// Answers a settings patch: the body names the resource version it is based on, optionally
// the schema, and a merge patch of the values. A stale version gives 409
// "SETTINGS_VERSION_CONFLICT" with the current version in details; on success the values
// change and the device gets a new resource version.
Reply PatchSettings(Device& device, Machine& machine, const std::string& body);

}  // namespace tarn::sim
