#pragma once

// The human form of a current telemetry sample, shared by `device telemetry` and
// `device status`.

#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/telemetry.h"
#include "output/color.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// The value's shortest float32 text; heat-coloured (green to 50, yellow to 80, red above) for
// the percentage metrics "target", "percent", "used_percent" and "usage_percent".
std::string telemetryValueString(const output::Colors& color, std::string_view name, float value);

// One row per metric, sorted by name in byte order: the name and telemetryValueString.
std::vector<std::vector<std::string>> telemetryToRows(const output::Colors& color,
                                                      const dm::DeviceTelemetry& telemetry);

}  // namespace tarn::cmd::device
