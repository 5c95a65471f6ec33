#pragma once

// Comparing one device's settings across hosts, key by key.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/device_management/settings.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// The key that stands for the document's schema when the hosts name different ones.
inline constexpr std::string_view kSchemaKey = "(schema)";

// One key whose value is not the same on every host.
struct SettingsDifference {
  std::string Key;
  // One entry per document, in document order; nullopt where the document lacks the key.
  std::vector<std::optional<nlohmann::json>> Values;
};

// The leaves of a values object by dotted path: members of nested objects are followed
// ("curves.hdd"); anything else, an empty object and every list included, is a leaf.
std::map<std::string, nlohmann::json> flattenSettings(const dm::Object& values);

// The keys whose values differ between the documents (a key some lack counts as differing),
// sorted by key, after kSchemaKey when the schemas differ. Resource versions are not compared:
// they are the host's own. Numbers compare by value (40 equals 40.0).
std::vector<SettingsDifference> SettingsDifferences(
    const std::vector<dm::SettingsDocument>& documents);

// A value as a table cell: a string as it is, anything else as compact JSON; "-" when absent.
std::string SettingsCell(const std::optional<nlohmann::json>& value);

}  // namespace tarn::cmd::device
