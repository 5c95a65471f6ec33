#pragma once

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.h"
#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace tarn::sim {

// How one metric of a telemetry schema moves: a base value swinging by amplitude over period
// seconds, plus noise, rounded to decimals and kept within [lo, hi].
struct MetricSpec {
  std::string name;
  std::string kind;  // "gauge" or "counter"
  std::string unit;
  std::string description;
  double base = 0;
  double amplitude = 0;
  double period_s = 600;
  double noise = 0;
  int decimals = 1;
  double lo = 0;
  double hi = 1e9;
};

struct TelemetrySchemaSpec {
  std::string id;
  std::vector<MetricSpec> metrics;
};

// The telemetry schema of that id, or null.
const TelemetrySchemaSpec* FindTelemetrySchema(std::string_view id);
// The TelemetrySchema record (id, metrics) on the wire.
nlohmann::json TelemetrySchemaJson(const TelemetrySchemaSpec& schema);

// One sample: values in the order of the schema's metrics; NaN for a metric the sample lacks.
struct Sample {
  Nanos time = 0;
  std::vector<double> values;
};

// The query of a history request, with the service's defaults applied.
struct HistoryQuery {
  std::optional<Nanos> from;  // inclusive
  Nanos to = 0;               // inclusive
  int64_t limit = 1440;       // newest points kept
  bool descending = false;
};

// Reads minutes, from, to, limit and order; now fills the default end. An invalid value gives
// the 400 answer to send instead.
std::variant<HistoryQuery, Reply> ParseHistoryQuery(const Request& request, Nanos now);

// Picks the samples of a chronological list that a query selects: within [from, to], the
// newest limit of them, in the requested order.
std::vector<const Sample*> SelectHistory(const std::deque<Sample>& samples,
                                         const HistoryQuery& query);

// Telemetry of every device: a history per device, synthesised back to `past` before the
// first look and extended with live samples every `step` as time goes on. Temperatures drift,
// a fan's duty follows its settings and its speed follows its duty.
class TelemetryStore {
 public:
  TelemetryStore(uint64_t seed, Nanos step, Nanos past, size_t capacity)
      : seed_(seed), step_(step), past_(past), capacity_(capacity) {}

  // Brings the device's history up to now and returns it (chronological).
  const std::deque<Sample>& History(const Device& device, Nanos now);
  // The DeviceTelemetry record of the newest sample.
  nlohmann::json Current(const Device& device, Nanos now);
  // The TelemetryPoint records of selected samples.
  nlohmann::json Points(const Device& device, const std::vector<const Sample*>& samples) const;

  // For tests: from now on the device's telemetry is scripted, never synthesised. Script
  // replaces its history by points ([{"time": RFC 3339, "metrics": {name: number}}], any order);
  // Append adds one point at `now` after the history so far. A metric a point leaves out is
  // missing from it. An unknown metric name or a malformed point is an error.
  Result<void> Script(const Device& device, const nlohmann::json& points);
  Result<void> Append(const Device& device, const nlohmann::json& metrics, Nanos now);

 private:
  struct Track {
    std::deque<Sample> samples;
    double fan_percent = -1;  // the fan's duty, which lags its target
    bool scripted = false;    // samples come from a test, not from synthesis
  };
  Result<Sample> scriptedSample(const TelemetrySchemaSpec& schema, const nlohmann::json& metrics,
                                Nanos t) const;
  Sample sample(const Device& device, const TelemetrySchemaSpec& schema, Track& track,
                Nanos t) const;

  uint64_t seed_;
  Nanos step_;
  Nanos past_;
  size_t capacity_;
  std::map<std::string, Track, std::less<>> tracks_;
};

// The duty a fan's settings ask for at a temperature: manual gives its percent, policy the
// hdd curve (never below min_percent), auto a firmware-like fixed curve.
double FanTarget(const nlohmann::json& settings, double temperature_c);

}  // namespace tarn::sim
