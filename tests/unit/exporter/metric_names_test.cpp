#include "cmd/exporter/metric_names.h"

#include <gtest/gtest.h>

namespace tarn::cmd::exporter {
namespace {

TEST(TelemetryMetricNameTest, BaseUnitsFromTheSchema) {
  struct Case {
    const char* metric;
    const char* unit;
    const char* name;
    const char* base;
    double scale;
  };
  const Case cases[] = {
      // The unit's word at the end of the name gives way to the base unit.
      {"temperature_c", "°C", "tarn_temperature_celsius", "celsius", 1},
      {"fan_rpm", "rpm", "tarn_fan_rpm", "rpm", 1},
      {"used_percent", "%", "tarn_used_ratio", "ratio", 0.01},
      {"read_mb_s", "MB/s", "tarn_read_bytes_per_second", "bytes_per_second", 1e6},
      {"rx_mbps", "Mbit/s", "tarn_rx_bytes_per_second", "bytes_per_second", 125e3},
      {"power_w", "W", "tarn_power_watts", "watts", 1},
      {"frequency_mhz", "MHz", "tarn_frequency_hertz", "hertz", 1e6},
      // A name that does not spell the unit keeps all of itself.
      {"target", "%", "tarn_target_ratio", "ratio", 0.01},
      {"voltage_12v", "V", "tarn_voltage_12v_volts", "volts", 1},
      // A name that is only the unit's word stays; a base unit already there is not doubled.
      {"percent", "%", "tarn_percent_ratio", "ratio", 0.01},
      {"uptime_seconds", "s", "tarn_uptime_seconds", "seconds", 1},
      // No unit, or one the table does not know: the name as it comes, no suffix, no factor.
      {"link_up", "", "tarn_link_up", "", 1},
      {"pressure", "hPa", "tarn_pressure", "", 1},
      // Names made valid.
      {"Inlet Temp", "°C", "tarn_inlet_temp_celsius", "celsius", 1},
      {"°", "°C", "", "", 1},
  };
  for (const auto& c : cases) {
    MetricName got = TelemetryMetricName(c.metric, c.unit);
    EXPECT_EQ(got.name, c.name) << c.metric << " " << c.unit;
    EXPECT_EQ(got.unit, c.base) << c.metric << " " << c.unit;
    EXPECT_DOUBLE_EQ(got.scale, c.scale) << c.metric << " " << c.unit;
  }
}

}  // namespace
}  // namespace tarn::cmd::exporter
