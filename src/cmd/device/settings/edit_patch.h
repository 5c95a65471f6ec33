#pragma once

// Comparing an edited settings file with the document it was made from, and the merge patch
// that carries the change.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::cmd::device {

// The outcome of a comparison: the patch body when the values changed, nothing otherwise.
struct SettingsEditResult {
  std::optional<std::string> Body;  // {"schema", "resource_version", "values"} as JSON text
  bool Changed() const { return Body.has_value(); }
};

// Compares the edited file (YAML) with the baseline document (JSON text). The edit may change
// values only: the top level holds schema, resource_version and values alone, schema and
// resource_version are as in the baseline, values stays an object and loses no field
// (rejectRemovedSettingsFields). Values that are equal as JSON (key order, layout, comments and
// number spelling aside) are no change. The body carries the baseline's resource version, so
// the host refuses it if the settings changed meanwhile, and every baseline field, so a merge
// patch removes nothing by omission.
Result<SettingsEditResult> settingsEditPatch(std::string_view baseline_json,
                                             std::string_view edited_yaml);

// Fails when the edit removed a field of an object: "<path>.<key> cannot be removed by edit", or
// "<path> must remain an object" when an object became something else. Below anything that is
// not an object in the baseline, any edit is accepted.
Result<void> rejectRemovedSettingsFields(const nlohmann::json& baseline,
                                         const nlohmann::json& edited, const std::string& path);

}  // namespace tarn::cmd::device
