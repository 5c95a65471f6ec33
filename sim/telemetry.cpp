/*
 * Synthesises and serves per-device telemetry history. Static schema specs define each metric's
 * wave, noise and range. TelemetryStore keeps one Track per device id, and History appends one
 * deterministic sample per step up to the current time, so the same seed and clock give the same
 * series. For fans, sample() replaces the synthetic rpm, percent and target with values driven by
 * FanTarget and a ramp-down limit kept in the track. Script and Append freeze a track into test
 * data that History then returns unchanged, and ParseHistoryQuery with SelectHistory turn a
 * request into a slice of it.
 */
#include "sim/telemetry.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/strings.h"

namespace tarn::sim {

using nlohmann::json;

namespace {

// After description, m takes base, amplitude, period in seconds, noise, decimals and an optional
// lo/hi clamp. sample() relies on the fan schema's metric order: it reads the temperature at index
// 3 and overwrites indexes 0 to 2, which is why those three start at zero.
std::vector<TelemetrySchemaSpec> makeSchemas() {
  auto m = [](const char* name, const char* unit, const char* description, double base,
              double amplitude, double period, double noise, int decimals, double lo = 0,
              double hi = 1e9) {
    return MetricSpec{name,   "gauge", unit,     description, base, amplitude,
                      period, noise,   decimals, lo,          hi};
  };
  return {
      {"fan.telemetry.v1",
       {m("fan_rpm", "rpm", "measured fan speed", 0, 0, 1, 12, 0),
        m("percent", "%", "current duty cycle", 0, 0, 1, 0, 0, 0, 100),
        m("target", "%", "duty cycle the controller aims for", 0, 0, 1, 0, 0, 0, 100),
        m("temperature_c", "°C", "temperature of the sensor group the fan follows", 39, 5, 900, 0.3,
          1)}},
      {"zone.telemetry.v1",
       {m("temperature_c", "°C", "hottest sensor of the zone", 40, 4, 900, 0.3, 1),
        m("target", "%", "duty cycle the zone asks of its fans", 45, 12, 900, 1, 0, 0, 100)}},
      {"disk.telemetry.v1",
       {m("temperature_c", "°C", "drive temperature (SMART)", 37, 3, 1200, 0.2, 0),
        m("used_percent", "%", "space in use", 62, 0.4, 86400, 0, 1, 0, 100),
        m("read_mb_s", "MB/s", "read throughput", 40, 35, 300, 8, 1),
        m("write_mb_s", "MB/s", "write throughput", 15, 12, 420, 4, 1)}},
      {"gpu.telemetry.v1",
       {m("temperature_c", "°C", "GPU core temperature", 46, 8, 600, 0.5, 0),
        m("usage_percent", "%", "GPU utilisation", 22, 15, 300, 5, 0, 0, 100),
        m("power_w", "W", "board power draw", 31, 18, 300, 2, 1)}},
      {"cpu.telemetry.v1",
       {m("usage_percent", "%", "CPU utilisation across all threads", 18, 10, 240, 6, 1, 0, 100),
        m("temperature_c", "°C", "package temperature", 49, 6, 240, 0.5, 1),
        m("frequency_mhz", "MHz", "average core clock", 3800, 600, 240, 100, 0)}},
      {"memory.telemetry.v1",
       {m("used_percent", "%", "memory in use", 41, 3, 1800, 0.3, 1, 0, 100),
        m("swap_used_percent", "%", "swap in use", 2, 0.5, 3600, 0, 1, 0, 100)}},
      {"nic.telemetry.v1",
       {m("rx_mbps", "Mbit/s", "receive rate", 120, 90, 300, 30, 1),
        m("tx_mbps", "Mbit/s", "transmit rate", 35, 25, 300, 10, 1),
        m("link_up", "", "1 when the link is up", 1, 0, 1, 0, 0, 0, 1)}},
      {"backplane.telemetry.v1",
       {m("temperature_c", "°C", "backplane controller temperature", 33, 2, 1800, 0.2, 1),
        m("voltage_12v", "V", "12 V rail", 12.05, 0.04, 700, 0.01, 2),
        m("voltage_5v", "V", "5 V rail", 5.02, 0.02, 700, 0.005, 2)}},
  };
}

// Uniform noise in [-1, 1], the same for the same inputs.
double noise(uint64_t seed, std::string_view id, size_t metric, Nanos t) {
  // Mixes seed, each byte of id, the metric index and the whole second into h, so all samples
  // within one second share their noise. h % 20001 gives 0..20000, mapped to -1..1 in steps of
  // 0.0001.
  uint64_t h = seed ^ 0x9e3779b97f4a7c15ULL;
  for (unsigned char c : id) h = (h ^ c) * 1099511628211ULL;
  h ^= static_cast<uint64_t>(metric) * 0xbf58476d1ce4e5b9ULL;
  h ^= static_cast<uint64_t>(t / kSecond) * 0x94d049bb133111ebULL;
  h ^= h >> 31;
  h *= 0xd6e9f06a1e6c8b4dULL;
  h ^= h >> 29;
  return static_cast<double>(h % 20001) / 10000.0 - 1.0;
}

// Example: roundTo(12.046, 2) scales to 1204.6, rounds to 1205 and returns 12.05.
double roundTo(double v, int decimals) {
  double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

int64_t settingsInt(const json& settings, const char* name, int64_t fallback) {
  auto it = settings.find(name);
  return it != settings.end() && it->is_number() ? it->get<int64_t>() : fallback;
}

// Reads an integer parameter that must be positive.
std::optional<int64_t> positive(const std::string& text) {
  // from_chars must consume the whole text, so "10m", an empty string and overflowing values fail;
  // "-5" parses but is rejected as non-positive.
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
  return v;
}

}  // namespace

// Specs are built on first use and live for the program, so returned pointers stay valid; lookup
// is a linear scan by id.
const TelemetrySchemaSpec* FindTelemetrySchema(std::string_view id) {
  static const std::vector<TelemetrySchemaSpec> schemas = makeSchemas();
  for (const auto& s : schemas) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

json TelemetrySchemaJson(const TelemetrySchemaSpec& schema) {
  json metrics = json::array();
  for (const auto& m : schema.metrics) {
    json def = {{"description", m.description}, {"kind", m.kind}, {"name", m.name}};
    if (!m.unit.empty()) def["unit"] = m.unit;
    metrics.push_back(def);
  }
  return {{"id", schema.id}, {"metrics", metrics}};
}

// manual returns its percent directly, auto uses a fixed two-point curve, and any other mode reads
// curves.hdd. Points are scanned in order and the last one at or below the temperature wins, so
// interpolation assumes rising temperatures. Example with the default hdd curve at 45°C: the 42→45
// point applies and 45 is below 48, so duty = 45 + 25·3/6 = 57.5, rounded to 58, which is above
// min_percent 20.
double FanTarget(const json& settings, double temperature_c) {
  std::string mode = settings.value("mode", "policy");
  if (mode == "manual") return static_cast<double>(settingsInt(settings, "percent", 50));
  json curve;
  if (mode == "auto") {
    curve = json::parse(R"([{"temperature_c":30,"percent":35},{"temperature_c":50,"percent":80}])");
  } else if (auto c = settings.find("curves"); c != settings.end() && c->is_object()) {
    curve = c->value("hdd", json::array());
  }
  // With no usable curve the duty stays 50; below the first point it is that point's percent.
  double duty = 50;
  if (curve.is_array() && !curve.empty()) {
    // Linear interpolation between the curve's points, flat beyond its ends.
    duty = static_cast<double>(curve.front().value("percent", 50));
    for (size_t i = 0; i < curve.size(); ++i) {
      double t1 = curve[i].value("temperature_c", 0.0);
      double p1 = curve[i].value("percent", 0.0);
      if (temperature_c >= t1) {
        duty = p1;
        if (i + 1 < curve.size()) {
          double t2 = curve[i + 1].value("temperature_c", 0.0);
          double p2 = curve[i + 1].value("percent", 0.0);
          if (temperature_c < t2 && t2 > t1)
            duty = p1 + (p2 - p1) * (temperature_c - t1) / (t2 - t1);
        }
      }
    }
  }
  // min_percent applies only in policy mode; the final rounding takes halves away from zero before
  // clamping to 0..100.
  if (mode == "policy") {
    duty = std::max(duty, static_cast<double>(settingsInt(settings, "min_percent", 0)));
  }
  return std::clamp(std::round(duty), 0.0, 100.0);
}

// from overrides minutes when both are given, because it is read later. minutes is capped at
// 525600, a year of minutes, and limit is reduced to at most 100000.
std::variant<HistoryQuery, Reply> ParseHistoryQuery(const Request& request, Nanos now) {
  HistoryQuery q;
  q.to = now;
  auto bad = [](std::string message) { return ErrorReply(400, "INVALID_ARGUMENT", message); };
  if (const auto* minutes = request.Query("minutes")) {
    auto v = positive(*minutes);
    if (!v || *v > 525600) return bad(fmt::format("invalid minutes {}", Quote(*minutes)));
    q.from = now - *v * 60 * kSecond;
  }
  if (const auto* from = request.Query("from")) {
    auto t = ParseRFC3339(*from);
    if (!t) return bad(fmt::format("invalid from {} (expected RFC3339)", Quote(*from)));
    q.from = ToNanos(*t);
  }
  if (const auto* to = request.Query("to")) {
    auto t = ParseRFC3339(*to);
    if (!t) return bad(fmt::format("invalid to {} (expected RFC3339)", Quote(*to)));
    q.to = ToNanos(*t);
  }
  if (const auto* limit = request.Query("limit")) {
    auto v = positive(*limit);
    if (!v) return bad(fmt::format("invalid limit {}", Quote(*limit)));
    q.limit = std::min<int64_t>(*v, 100000);
  }
  if (const auto* order = request.Query("order")) {
    if (*order != "asc" && *order != "desc") {
      return bad(fmt::format("invalid order {} (expected asc or desc)", Quote(*order)));
    }
    q.descending = *order == "desc";
  }
  return q;
}

// Expects samples in rising time order: it skips samples before from and stops at the first one
// after to. Trimming keeps the newest limit before any reversal, e.g. ten matches with limit 3
// give the last three, newest first when descending. The returned pointers refer into samples.
std::vector<const Sample*> SelectHistory(const std::deque<Sample>& samples,
                                         const HistoryQuery& query) {
  std::vector<const Sample*> picked;
  for (const auto& s : samples) {
    if (query.from && s.time < *query.from) continue;
    if (s.time > query.to) break;
    picked.push_back(&s);
  }
  if (static_cast<int64_t>(picked.size()) > query.limit) {
    picked.erase(picked.begin(), picked.end() - query.limit);
  }
  if (query.descending) std::reverse(picked.begin(), picked.end());
  return picked;
}

Sample TelemetryStore::sample(const Device& device, const TelemetrySchemaSpec& schema, Track& track,
                              Nanos t) const {
  Sample s;
  s.time = t;
  // The wave moves in whole seconds, as noise() does.
  const int64_t whole_seconds = t / kSecond;
  double seconds = static_cast<double>(whole_seconds);
  for (size_t i = 0; i < schema.metrics.size(); ++i) {
    const auto& m = schema.metrics[i];
    // phase shifts each device's wave. offset moves the level by offset·amplitude/4, but only for
    // metrics with a non-zero base, so zero-based fan metrics stay at zero.
    double wave = std::sin(seconds * 2 * M_PI / m.period_s + device.phase);
    double v = m.base + (m.base != 0 ? device.offset * m.amplitude / 4 : 0) + m.amplitude * wave +
               m.noise * noise(seed_, device.id, i, t);
    // Clamping comes before rounding, so a value is held in [lo, hi] and then kept to the metric's
    // decimals.
    s.values.push_back(roundTo(std::clamp(v, m.lo, m.hi), m.decimals));
  }
  if (device.kind == "fan" && s.values.size() == 4) {
    double temperature = s.values[3];
    double target = FanTarget(device.settings_values, temperature);
    int64_t ramp = settingsInt(device.settings_values, "ramp_down", 5);
    // A negative fan_percent means no earlier sample, so the first sample starts at the target.
    // Example with ramp_down 5: duty 60 and target 40 gives 55, then 50, 45 and 40 on later steps,
    // while a target of 70 is taken at once.
    double percent = track.fan_percent < 0 ? target : track.fan_percent;
    // Speeding up is immediate; slowing down is limited per step.
    percent = target >= percent ? target : std::max(target, percent - static_cast<double>(ramp));
    track.fan_percent = percent;
    // Speed is proportional to duty, 1850 rpm at 100%, with ±12 rpm from the same noise as metric
    // 0; e.g. 50% gives about 925 rpm.
    double rpm = percent / 100.0 * 1850.0 + 12 * noise(seed_, device.id, 0, t);
    s.values[0] = roundTo(std::max(rpm, 0.0), 0);
    s.values[1] = percent;
    s.values[2] = target;
  }
  return s;
}

const std::deque<Sample>& TelemetryStore::History(const Device& device, Nanos now) {
  // tracks_[device.id] creates an empty track the first time a device is seen; scripted tracks and
  // devices without a schema are returned as stored.
  Track& track = tracks_[device.id];
  const TelemetrySchemaSpec* schema = FindTelemetrySchema(device.telemetry_schema);
  if (!schema || track.scripted) return track.samples;
  // Rounds now down to a multiple of step, also for negative times: with a 5 s step, 12 s gives 10
  // s and -3 s gives -5 s.
  Nanos aligned_now = now - ((now % step_) + step_) % step_;
  Nanos next = track.samples.empty() ? aligned_now - past_ : track.samples.back().time + step_;
  // The first look starts past before aligned_now, later calls start one step after the last
  // sample. This clamp limits one call to capacity samples, and pop_front keeps the deque at
  // capacity.
  next = std::max(next, aligned_now - static_cast<Nanos>(capacity_ - 1) * step_);
  for (Nanos t = next; t <= aligned_now; t += step_) {
    track.samples.push_back(sample(device, *schema, track, t));
    if (track.samples.size() > capacity_) track.samples.pop_front();
  }
  return track.samples;
}

json TelemetryStore::Current(const Device& device, Nanos now) {
  // History runs first so the newest sample is current. NaN values are left out, every reported
  // metric of an offline device is listed as invalid, and with no samples the metrics are empty
  // and updated_at is now.
  const auto& samples = History(device, now);
  const TelemetrySchemaSpec* schema = FindTelemetrySchema(device.telemetry_schema);
  json metrics = json::object();
  json invalid = json::array();
  Nanos updated = now;
  if (schema && !samples.empty()) {
    const Sample& s = samples.back();
    updated = s.time;
    for (size_t i = 0; i < schema->metrics.size(); ++i) {
      const std::string& name = schema->metrics[i].name;
      if (std::isnan(s.values[i])) continue;
      metrics[name] = s.values[i];
      if (device.state == "offline" || device.invalid_metrics.contains(name)) {
        invalid.push_back(name);
      }
    }
  }
  return {{"device_id", device.id},
          {"invalid_metrics", invalid},
          {"metrics", metrics},
          {"schema", device.telemetry_schema},
          {"updated_at", FormatNanos(updated)}};
}

json TelemetryStore::Points(const Device& device, const std::vector<const Sample*>& samples) const {
  const TelemetrySchemaSpec* schema = FindTelemetrySchema(device.telemetry_schema);
  json points = json::array();
  if (!schema) return points;
  for (const Sample* s : samples) {
    json metrics = json::object();
    // Walks only indexes that both the schema and the sample have and drops NaN values, so each
    // point holds just the metrics it carries.
    for (size_t i = 0; i < schema->metrics.size() && i < s->values.size(); ++i) {
      if (!std::isnan(s->values[i])) metrics[schema->metrics[i].name] = s->values[i];
    }
    points.push_back({{"metrics", metrics}, {"time", FormatNanos(s->time)}});
  }
  return points;
}

Result<Sample> TelemetryStore::scriptedSample(const TelemetrySchemaSpec& schema,
                                              const json& metrics, Nanos t) const {
  if (!metrics.is_object()) return Fail("metrics must be an object");
  Sample s;
  s.time = t;
  // Every slot starts as NaN, so a metric the object leaves out stays missing; an unknown name or
  // a non-number fails the whole sample.
  s.values.assign(schema.metrics.size(), std::nan(""));
  for (const auto& [name, value] : metrics.items()) {
    auto it = std::find_if(schema.metrics.begin(), schema.metrics.end(),
                           [&key = name](const MetricSpec& m) { return m.name == key; });
    if (it == schema.metrics.end()) {
      return Fail(fmt::format("unknown metric {} for schema {}", name, schema.id));
    }
    if (!value.is_number()) return Fail(fmt::format("metric {} must be a number", name));
    s.values[static_cast<size_t>(it - schema.metrics.begin())] = value.get<double>();
  }
  return s;
}

Result<void> TelemetryStore::Script(const Device& device, const json& points) {
  const TelemetrySchemaSpec* schema = FindTelemetrySchema(device.telemetry_schema);
  if (!schema) return Fail(fmt::format("device {} reports no telemetry", device.id));
  if (!points.is_array()) return Fail("points must be a list");
  // The new history is built completely before the track is touched, so a failing point leaves the
  // old history in place. stable_sort orders by time and keeps input order among equal times, and
  // setting scripted stops History from synthesising for this device.
  std::deque<Sample> samples;
  for (const auto& point : points) {
    if (!point.is_object() || !point.contains("time") || !point["time"].is_string()) {
      return Fail("every point needs a time");
    }
    auto t = ParseRFC3339(point["time"].get<std::string>());
    if (!t) return Fail(t.error());
    auto s = scriptedSample(*schema, point.value("metrics", json::object()), ToNanos(*t));
    if (!s) return Fail(s.error());
    samples.push_back(std::move(*s));
  }
  std::stable_sort(samples.begin(), samples.end(),
                   [](const Sample& a, const Sample& b) { return a.time < b.time; });
  Track& track = tracks_[device.id];
  track.samples = std::move(samples);
  track.scripted = true;
  return Ok();
}

Result<void> TelemetryStore::Append(const Device& device, const json& metrics, Nanos now) {
  const TelemetrySchemaSpec* schema = FindTelemetrySchema(device.telemetry_schema);
  if (!schema) return Fail(fmt::format("device {} reports no telemetry", device.id));
  auto s = scriptedSample(*schema, metrics, now);
  if (!s) return Fail(s.error());
  // Brings a synthetic track up to now before it is frozen; the new sample then goes after
  // everything stored, without sorting.
  History(device, now);
  Track& track = tracks_[device.id];
  track.samples.push_back(std::move(*s));
  track.scripted = true;
  return Ok();
}

}  // namespace tarn::sim
