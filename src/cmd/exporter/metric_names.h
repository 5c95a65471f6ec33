#pragma once

// How a telemetry metric of a device becomes a Prometheus metric: its name from the metric's
// name in the schema, its base unit and the factor to it from the schema's unit text. A metric
// a schema adds later needs no change here; a unit this table does not know is exported as it
// comes, without a unit suffix.

#include <string>
#include <string_view>

namespace tarn::cmd::exporter {

struct MetricName {
  std::string name;  // tarn_fan_rpm, tarn_temperature_celsius, tarn_used_ratio
  std::string unit;  // the base unit the name ends with, or empty
  double scale = 1;  // the host's value times this is the value in the base unit
};

// The exported metric for a telemetry metric named metric whose schema unit is unit:
// "temperature_c" in "°C" gives tarn_temperature_celsius, "used_percent" in "%" gives
// tarn_used_ratio (scale 0.01), "read_mb_s" in "MB/s" gives tarn_read_bytes_per_second (scale
// 1e6). A word at the end of the metric's name that spells the unit is dropped before the base
// unit is added. Empty name when metric has no letter or digit.
MetricName TelemetryMetricName(std::string_view metric, std::string_view unit);

}  // namespace tarn::cmd::exporter
