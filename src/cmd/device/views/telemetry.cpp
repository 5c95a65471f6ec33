/*
 * Formats a telemetry sample as two-column rows. telemetryToRows walks the metrics map in its own
 * order and passes each value to telemetryValueString, which heat-colours the four percentage
 * names and prints every other value as plain float32 text.
 */
#include "cmd/device/views/telemetry.h"

#include <algorithm>
#include <array>
#include <ranges>

#include "cmd/device/views/device.h"

namespace tarn::cmd::device {

namespace {

// Names match exactly: "Percent" or "cpu_percent" is printed without colour.
constexpr std::array<std::string_view, 4> kPercentMetrics = {"target", "percent", "used_percent",
                                                             "usage_percent"};

}  // namespace

std::string telemetryValueString(const output::Colors& color, std::string_view name, float value) {
  if (std::ranges::find(kPercentMetrics, name) != kPercentMetrics.end()) {
    return heatPercentMetric(color, value);
  }
  return FormatFloat32(value);
}

std::vector<std::vector<std::string>> telemetryToRows(const output::Colors& color,
                                                      const dm::DeviceTelemetry& telemetry) {
  std::vector<std::vector<std::string>> rows;
  // A sample with no metrics map yields no rows rather than an error.
  if (!telemetry.Metrics) return rows;
  // The map keeps its names in byte order already.
  for (const auto& [name, value] : *telemetry.Metrics) {
    rows.push_back({name, telemetryValueString(color, name, value)});
  }
  return rows;
}

}  // namespace tarn::cmd::device
