/*
 * Turns one ProbeData into metric families: fixed gauges for the probe, its collectors and each
 * device's info, state set and telemetry status, then one gauge per exported telemetry name.
 * Telemetry values are named and scaled by TelemetryMetricName, using the unit from the device's
 * schema. They are gathered by name in a map, so every device's reading of one metric lands in one
 * family, and they are emitted in name order after the fixed families. The help text of a
 * telemetry family is built only at the end, once every device has been seen.
 */
#include "cmd/exporter/probe_metrics.h"

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "cmd/exporter/metric_names.h"
#include "encode/shortest_number.h"

namespace tarn::cmd::exporter {

namespace {

using encode::MetricFamily;
using encode::MetricSample;
using encode::MetricType;
using Labels = std::vector<std::pair<std::string, std::string>>;

// The families whose names are fixed; a telemetry metric that maps onto one of them is
// exported under tarn_telemetry_ instead.
const std::set<std::string, std::less<>> kFixedFamilies = {"tarn_up",
                                                           "tarn_probe_duration_seconds",
                                                           "tarn_collector_up",
                                                           "tarn_collector_duration_seconds",
                                                           "tarn_device_info",
                                                           "tarn_device_state",
                                                           "tarn_device_telemetry_up"};

MetricFamily probeGauge(std::string name, std::string help, std::string unit = "") {
  return MetricFamily{std::move(name), std::move(help), MetricType::kGauge, std::move(unit), {}};
}

// One exported telemetry family gathered across devices, together with what its help text needs.
struct TelemetryFamily {
  MetricFamily family;
  std::string metric;  // the schema's name and unit of the first metric mapped here
  std::string unit;
  std::string description;  // kept while every schema describes the metric alike
};

// A host's single-precision value in the base unit, without the digits of its widening to double
// precision: 45.3 stays 45.3, 62.4 percent becomes 0.624.
double baseValue(float value, double scale) {
  // FormatShortest prints the shortest digits that read back as the same float, so 45.3f, which
  // widens to about 45.2999992, parses back as exactly 45.3.
  double exact = std::strtod(encode::FormatShortest(value).c_str(), nullptr);
  if (scale == 1) return exact;
  // Printing to 15 significant digits and parsing again removes a last-digit error that the
  // multiplication by scale can add, so 62.4 percent comes out as 0.624.
  return std::strtod(fmt::format("{:.15g}", exact * scale).c_str(), nullptr);
}

// One unit per schema metric: the schema's definitions by name.
std::map<std::string, const dm::MetricDefinition*> definitionsOf(const dm::TelemetrySchema& s) {
  std::map<std::string, const dm::MetricDefinition*> out;
  if (!s.Metrics) return out;
  // emplace keeps the first definition when a schema repeats a name. The pointers refer into s and
  // stay valid only as long as that schema does.
  for (const auto& def : *s.Metrics) out.emplace(def.Name, &def);
  return out;
}

// For example, metric "fan" with unit "rpm" and description "Fan speed" gives "Telemetry metric
// fan (rpm on the host): Fan speed".
std::string telemetryHelp(const std::string& metric, const std::string& unit,
                          const std::string& description) {
  std::string help = "Telemetry metric " + metric;
  if (!unit.empty()) help += " (" + unit + " on the host)";
  if (!description.empty()) help += ": " + description;
  return help;
}

}  // namespace

size_t SeriesCount(const std::vector<encode::MetricFamily>& families) {
  size_t count = 0;
  for (const auto& family : families) count += family.samples.size();
  return count;
}

std::vector<encode::MetricFamily> ProbeMetrics(const ProbeData& data) {
  std::vector<MetricFamily> out;
  // tarn_up follows only the device listing; failures of schemas or telemetry show up in
  // tarn_collector_up instead.
  MetricFamily up = probeGauge("tarn_up", "1 when the host listed its devices, 0 when it did not");
  up.samples.push_back({{}, data.devices ? 1.0 : 0.0});
  MetricFamily duration =
      probeGauge("tarn_probe_duration_seconds", "How long the probe took", "seconds");
  duration.samples.push_back({{}, data.seconds});
  MetricFamily collector_up =
      probeGauge("tarn_collector_up", "1 when every request of this part of the probe succeeded");
  MetricFamily collector_seconds = probeGauge("tarn_collector_duration_seconds",
                                              "How long this part of the probe took", "seconds");
  // collectors is a map, so collectors appear in name order; a failed listing yields only the
  // devices collector.
  for (const auto& [name, outcome] : data.collectors) {
    collector_up.samples.push_back({{{"collector", name}}, outcome.up ? 1.0 : 0.0});
    collector_seconds.samples.push_back({{{"collector", name}}, outcome.seconds});
  }
  MetricFamily info = probeGauge(
      "tarn_device_info", "Always 1; the device's name and state as labels, to join on device");
  MetricFamily state =
      probeGauge("tarn_device_state", "1 for the device's current state, 0 otherwise");
  MetricFamily reading_up =
      probeGauge("tarn_device_telemetry_up", "1 when the device's current telemetry was read");

  std::map<std::string, TelemetryFamily> telemetry;
  if (data.devices) {
    const auto& devices = *data.devices;
    for (const auto& device : devices) {
      info.samples.push_back({{{"device", device.Id},
                               {"kind", device.Kind},
                               {"name", device.Name.value_or("")},
                               {"state", device.State}},
                              1});
      bool known = false;
      // Every known state gets one sample per device, 1 for the current state, so a state change
      // flips values instead of creating a new series. A device in state "rebooting" gets four
      // zeros plus an added rebooting sample of 1.
      for (std::string_view s : kKnownDeviceStates) {
        known = known || s == device.State;
        state.samples.push_back(
            {{{"device", device.Id}, {"kind", device.Kind}, {"state", std::string(s)}},
             s == device.State ? 1.0 : 0.0});
      }
      if (!known) {
        state.samples.push_back(
            {{{"device", device.Id}, {"kind", device.Kind}, {"state", device.State}}, 1});
      }
    }
    for (size_t i = 0; i < data.telemetry_devices.size(); ++i) {
      const dm::Device& device = devices[data.telemetry_devices[i]];
      const auto& reading = data.telemetry[i];
      Labels labels{{"device", device.Id}, {"kind", device.Kind}};
      // A reading is readable only if both the reading and the schema it names have answered. A
      // reading without metrics still reports 1 but adds no samples.
      auto schema = reading ? data.schemas.find(reading->Schema) : data.schemas.end();
      bool readable = reading && schema != data.schemas.end() && schema->second.has_value();
      reading_up.samples.push_back({labels, readable ? 1.0 : 0.0});
      if (!readable || !reading->Metrics) continue;
      auto definitions = definitionsOf(*schema->second);
      std::set<std::string> invalid;
      if (reading->InvalidMetrics)
        invalid.insert(reading->InvalidMetrics->begin(), reading->InvalidMetrics->end());
      std::set<std::string> written;  // one sample per family and device
      for (const auto& [metric, value] : *reading->Metrics) {
        if (invalid.contains(metric)) continue;
        auto def = definitions.find(metric);
        std::string unit = def != definitions.end() ? def->second->Unit.value_or("") : "";
        MetricName name = TelemetryMetricName(metric, unit);
        if (name.name.empty()) continue;
        // substr(5) drops "tarn_". A metric named "up" whose unit the table does not know would
        // become tarn_up, so it is exported as tarn_telemetry_up.
        if (kFixedFamilies.contains(name.name)) {
          name.name = "tarn_telemetry_" + name.name.substr(5);
        }
        // When two metrics of one device map to one name, such as "temp_c" and "temp_celsius" both
        // in °C giving tarn_temp_celsius, only the first one met is kept.
        if (!written.insert(name.name).second) continue;
        std::string description = def != definitions.end() ? def->second->Description : "";
        auto& entry = telemetry[name.name];
        // The first device to map here fixes the family's unit and the source metric and host unit
        // shown in its help.
        if (entry.family.name.empty()) {
          entry.family = probeGauge(name.name, "", name.unit);
          entry.metric = metric;
          entry.unit = unit;
          entry.description = description;
        } else if (entry.description != description) {
          entry.description.clear();  // the schemas differ: say only what the metric is
        }
        entry.family.samples.push_back({labels, baseValue(value, name.scale)});
      }
    }
  }
  // This fixed order is what the header promises, and these seven families are pushed even when
  // they have no samples.
  out.push_back(std::move(up));
  out.push_back(std::move(duration));
  out.push_back(std::move(collector_up));
  out.push_back(std::move(collector_seconds));
  out.push_back(std::move(info));
  out.push_back(std::move(state));
  out.push_back(std::move(reading_up));
  // Help is set only now, after every device has had its chance to clear the description.
  for (auto& [name, entry] : telemetry) {
    entry.family.help = telemetryHelp(entry.metric, entry.unit, entry.description);
    out.push_back(std::move(entry.family));
  }
  return out;
}

}  // namespace tarn::cmd::exporter
