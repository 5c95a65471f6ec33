#include "cmd/exporter/probe_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn::cmd::exporter {
namespace {

dm::Device device(std::string id, std::string kind, std::string state, const char* schema) {
  dm::Device d;
  d.Id = std::move(id);
  d.Kind = std::move(kind);
  d.Name = "Name of " + d.Id;
  d.State = std::move(state);
  d.Capabilities = std::vector<dm::CapabilityDescriptor>{};
  if (schema != nullptr) d.Capabilities->push_back({std::nullopt, "telemetry", schema});
  return d;
}

dm::DeviceTelemetry reading(std::string id, std::string schema,
                            std::vector<std::pair<std::string, float>> metrics,
                            std::vector<std::string> invalid = {}) {
  dm::DeviceTelemetry t;
  t.DeviceId = std::move(id);
  t.Schema = std::move(schema);
  t.Metrics = dm::MetricValues{};
  for (auto& [name, value] : metrics) (*t.Metrics)[name] = value;
  t.InvalidMetrics = std::move(invalid);
  return t;
}

dm::TelemetrySchema schema(std::string id,
                           std::vector<std::tuple<std::string, std::string, std::string>> defs) {
  dm::TelemetrySchema s;
  s.Id = std::move(id);
  s.Metrics = std::vector<dm::MetricDefinition>{};
  for (auto& [name, unit, description] : defs) {
    s.Metrics->push_back({description, "gauge", name, unit});
  }
  return s;
}

std::string render(const ProbeData& data) {
  std::string text;
  encode::WriteMetrics(text, ProbeMetrics(data), encode::MetricsFormat::kPrometheusText);
  return text;
}

// A host with a fan (valid and invalid readings), a disk whose telemetry failed, a zone whose
// schema failed, and a bay without telemetry.
ProbeData partialHost() {
  ProbeData data;
  data.devices = std::vector<dm::Device>{
      device("fan-1", "fan", "online", "fan.v1"), device("disk-a", "disk", "failed", "disk.v1"),
      device("zone-1", "zone", "rebooting", "zone.v1"), device("bay-0", "bay", "online", nullptr)};
  data.telemetry_devices = {0, 1, 2};
  data.telemetry = {
      reading("fan-1", "fan.v1", {{"fan_rpm", 1200}, {"percent", 45.3f}, {"temperature_c", 0}},
              {"temperature_c"}),
      Fail(Error("context deadline exceeded")),
      reading("zone-1", "zone.v1", {{"temperature_c", 40}})};
  data.schemas.emplace("fan.v1", schema("fan.v1", {{"fan_rpm", "rpm", "fan speed"},
                                                   {"percent", "%", "duty"},
                                                   {"temperature_c", "°C", "temp"}}));
  data.schemas.emplace("disk.v1", schema("disk.v1", {}));
  data.schemas.emplace("zone.v1", Fail(Error("unexpected response: 500")));
  data.collectors["devices"] = {true, 0.01, {}};
  data.collectors["schemas"] = {false, 0.5, {"http"}};
  data.collectors["telemetry"] = {false, 0.5, {"timeout"}};
  data.seconds = 0.25;
  return data;
}

TEST(ProbeMetricsTest, PartialDataIsKeptAndWhatFailedIsSaid) {
  std::string text = render(partialHost());
  struct Case {
    const char* line;
    bool present;
  };
  const Case cases[] = {
      {"tarn_up 1\n", true},
      {"tarn_probe_duration_seconds 0.25\n", true},
      {"tarn_collector_up{collector=\"devices\"} 1\n", true},
      {"tarn_collector_up{collector=\"telemetry\"} 0\n", true},
      {"tarn_collector_up{collector=\"schemas\"} 0\n", true},
      // Values in base units, without float widening digits.
      {"tarn_fan_rpm{device=\"fan-1\",kind=\"fan\"} 1200\n", true},
      {"tarn_percent_ratio{device=\"fan-1\",kind=\"fan\"} 0.453\n", true},
      // A reading the host flags invalid is not a number.
      {"tarn_temperature_celsius{device=\"fan-1\"", false},
      // A device whose schema did not answer exports no value, and says so.
      {"tarn_temperature_celsius{device=\"zone-1\"", false},
      {"tarn_device_telemetry_up{device=\"zone-1\",kind=\"zone\"} 0\n", true},
      {"tarn_device_telemetry_up{device=\"disk-a\",kind=\"disk\"} 0\n", true},
      {"tarn_device_telemetry_up{device=\"fan-1\",kind=\"fan\"} 1\n", true},
      // Devices without telemetry still have their info and state.
      {"tarn_device_telemetry_up{device=\"bay-0\"", false},
      {"tarn_device_info{device=\"bay-0\",kind=\"bay\",name=\"Name of bay-0\",state=\"online\"} "
       "1\n",
       true},
      {"tarn_device_state{device=\"disk-a\",kind=\"disk\",state=\"failed\"} 1\n", true},
      {"tarn_device_state{device=\"disk-a\",kind=\"disk\",state=\"online\"} 0\n", true},
      // A state outside the known set is added for its device only.
      {"tarn_device_state{device=\"zone-1\",kind=\"zone\",state=\"rebooting\"} 1\n", true},
      {"tarn_device_state{device=\"fan-1\",kind=\"fan\",state=\"rebooting\"}", false},
      {"# HELP tarn_fan_rpm Telemetry metric fan_rpm (rpm on the host): fan speed\n", true},
      {"# TYPE tarn_percent_ratio gauge\n", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text.find(c.line) != std::string::npos, c.present) << c.line << "\n" << text;
  }
}

TEST(ProbeMetricsTest, HostDownGivesUpZeroAndNoDeviceSeries) {
  ProbeData data;
  data.devices = Fail(Error("connection refused"));
  data.collectors["devices"] = {false, 0.001, {"connection"}};
  auto families = ProbeMetrics(data);
  std::string text = render(data);
  EXPECT_NE(text.find("tarn_up 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("tarn_collector_up{collector=\"devices\"} 0\n"), std::string::npos);
  EXPECT_EQ(text.find("tarn_device_info{"), std::string::npos);
  // tarn_up, the probe's duration, and the devices collector's up and duration.
  EXPECT_EQ(SeriesCount(families), 4u);
}

TEST(ProbeMetricsTest, OneFamilyPerMetricAcrossSchemasWithSharedHelpOnlyWhenAlike) {
  ProbeData data;
  data.devices = std::vector<dm::Device>{device("fan-1", "fan", "online", "fan.v1"),
                                         device("disk-a", "disk", "online", "disk.v1")};
  data.telemetry_devices = {0, 1};
  data.telemetry = {reading("fan-1", "fan.v1", {{"temperature_c", 41.5f}, {"up", 1}}),
                    reading("disk-a", "disk.v1", {{"temperature_c", 35}})};
  data.schemas.emplace("fan.v1", schema("fan.v1", {{"temperature_c", "°C", "fan sensor"},
                                                   {"up", "", "whether it spins"}}));
  data.schemas.emplace("disk.v1", schema("disk.v1", {{"temperature_c", "°C", "drive"}}));
  std::string text = render(data);
  EXPECT_NE(text.find("# HELP tarn_temperature_celsius Telemetry metric temperature_c (°C on the "
                      "host)\n# TYPE tarn_temperature_celsius gauge\n"
                      "tarn_temperature_celsius{device=\"fan-1\",kind=\"fan\"} 41.5\n"
                      "tarn_temperature_celsius{device=\"disk-a\",kind=\"disk\"} 35\n"),
            std::string::npos)
      << text;
  // A telemetry metric that would take the name of one of the probe's own families moves aside.
  EXPECT_NE(text.find("tarn_telemetry_up{device=\"fan-1\",kind=\"fan\"} 1\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("tarn_up 1\n"), std::string::npos);
}

}  // namespace
}  // namespace tarn::cmd::exporter
