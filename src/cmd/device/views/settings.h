#pragma once

// The human view of settings documents: a key-value block for fan settings, shared by
// "device settings" and "device status".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/settings.h"
#include "cli/command.h"
#include "core/error.h"
#include "output/streams.h"
#include "output/table.h"
#include "render/host_result.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// Renders one settings document per profile: the structured document with -o json|yaml; in
// table mode the fan view when every successful profile holds fan settings (and at least one
// succeeded), otherwise JSON, since other schemas have no human view.
Result<void> renderSettingsDocuments(
    cli::Command& cmd, output::Streams& io,
    const std::vector<render::HostResult<dm::SettingsDocument>>& results);

// The pairs of one settings document read as fan settings: ("Schema", schema), ("Resource
// version", resource_version), then fanSettingsPairs. When the values do not read as
// FanSettings (a member of the wrong type), the single pair ("schema", "(unrecognized)").
std::vector<output::Pair> settingsDocumentPairs(const output::Colors& color,
                                                std::string_view resource_version,
                                                std::string_view schema,
                                                const std::optional<dm::Object>& values);

// Every stored fan setting, whatever the mode, with grey notes marking the values that the
// current mode does not use: the fixed percent outside manual mode, the governor settings and
// curves outside policy mode. Only the percent is heat-coloured.
std::vector<output::Pair> fanSettingsPairs(const output::Colors& color,
                                           const dm::FanSettings& settings);

// "45C->30% 60C->80%": each point as temperature then duty, in list order; "" when empty.
std::string curveOneLiner(const std::vector<dm::CurvePoint>& curve);

}  // namespace tarn::cmd::device
