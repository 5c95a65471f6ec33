/*
 * Compares settings documents from several hosts. Each document's values are flattened to leaves
 * keyed by dotted path, and the union of all paths is walked in sorted order. Every path whose
 * value is not the same in all documents is returned, after a schema entry when the schema names
 * differ. SettingsCell then formats one value as a table cell.
 */
#include "cmd/device/settings/compare.h"

#include <set>

#include "encode/json_writer.h"

namespace tarn::cmd::device {

namespace {

void flattenInto(std::map<std::string, nlohmann::json>& out, const std::string& prefix,
                 const nlohmann::json& value) {
  // Non-objects and empty objects are leaves, so {"curves":{"hdd":[1,2]}} under "fan" gives the
  // key "fan.curves.hdd" with the value [1,2].
  if (!value.is_object() || value.empty()) {
    out[prefix] = value;
    return;
  }
  for (const auto& [name, member] : value.items()) flattenInto(out, prefix + "." + name, member);
}

}  // namespace

std::map<std::string, nlohmann::json> flattenSettings(const dm::Object& values) {
  std::map<std::string, nlohmann::json> out;
  for (const auto& [name, value] : values) flattenInto(out, name, value);
  return out;
}

std::vector<SettingsDifference> SettingsDifferences(
    const std::vector<dm::SettingsDocument>& documents) {
  std::vector<SettingsDifference> out;
  // With fewer than two documents nothing can differ, so an empty list is returned.
  if (documents.size() < 2) return out;

  SettingsDifference schema{std::string(kSchemaKey), {}};
  for (const auto& doc : documents) schema.Values.emplace_back(doc.Schema);
  for (const auto& value : schema.Values) {
    // Each schema is compared with the first one, and a single mismatch adds the whole schema
    // entry as the first difference.
    if (value != schema.Values.front()) {
      out.push_back(std::move(schema));
      break;
    }
  }

  std::vector<std::map<std::string, nlohmann::json>> flat;
  std::set<std::string> keys;
  for (const auto& doc : documents) {
    flat.push_back(flattenSettings(doc.Values.value_or(dm::Object{})));
    for (const auto& [key, value] : flat.back()) keys.insert(key);
  }
  for (const std::string& key : keys) {
    SettingsDifference diff{key, {}};
    bool differs = false;
    for (const auto& leaves : flat) {
      auto it = leaves.find(key);
      // A missing key becomes nullopt, which never equals a present value, so a key that only some
      // documents have always counts as differing.
      diff.Values.push_back(it == leaves.end() ? std::nullopt
                                               : std::optional<nlohmann::json>(it->second));
      if (diff.Values.back() != diff.Values.front()) differs = true;
    }
    if (differs) out.push_back(std::move(diff));
  }
  return out;
}

std::string SettingsCell(const std::optional<nlohmann::json>& value) {
  if (!value) return "-";
  if (value->is_string()) return value->get<std::string>();
  // If encoding the value fails, the cell shows "?".
  return encode::WriteJSON(*value, 0).value_or("?");
}

}  // namespace tarn::cmd::device
