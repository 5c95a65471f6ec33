/*
 * Keeps an event log ordered by time and answers event queries over it. Add inserts each event
 * after any with an equal time, so ties keep arrival order. Record prefixes the name and stores
 * the severity in the event:severity property, on which Query filters. SeedHistory places a fixed
 * set of past events at offsets from now.
 */
#include "sim/events.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/strings.h"

namespace tarn::sim {

using nlohmann::json;

void EventLog::Add(Event event) {
  // Finds the first event strictly later than the new one.
  auto pos = std::upper_bound(events_.begin(), events_.end(), event.time,
                              [](Nanos t, const Event& e) { return t < e.time; });
  events_.insert(pos, std::move(event));
}

void EventLog::Record(Nanos time, const std::string& name, const std::string& severity,
                      std::map<std::string, std::string> properties) {
  properties["event:severity"] = severity;
  Add(Event{time, "device-management:" + name, std::move(properties)});
}

void EventLog::SeedHistory(const Machine& machine, Nanos now) {
  const Nanos hour = 3600 * kSecond;
  Record(now - 6 * 24 * hour, "provider_started", "info",
         {{"provider", "backplane"}, {"devices", std::to_string(machine.Devices().size())}});
  Record(now - 5 * 24 * hour - 3 * hour, "fan_stall", "alert",
         {{"fan", "fan-8086:1001-i2c0-6b"}, {"rpm", "0"}, {"event:clears", "fan_recovered"}});
  Record(now - 5 * 24 * hour - 3 * hour + 40 * kSecond, "fan_recovered", "info",
         {{"fan", "fan-8086:1001-i2c0-6b"}, {"rpm", "1210"}});
  Record(now - 2 * 24 * hour, "disk_smart_warning", "warning",
         {{"disk", "disk-sdd"}, {"attribute", "reallocated_sector_ct"}, {"value", "24"}});
  Record(now - 26 * hour, "settings_changed", "info",
         {{"device", "fan-8086:1001-i2c0-69"}, {"schema", "fan.settings.v1"}});
  Record(now - 3 * hour, "disk_degraded", "alert",
         {{"disk", "disk-sdd"}, {"reason", "temperature sensor not responding"}});
  Record(now - 40 * 60 * kSecond, "link_down", "warning", {{"interface", "wlp5s0"}});
  Record(now - 10 * kSecond, "provider_started", "info",
         {{"provider", "tarn-sim"}, {"devices", std::to_string(machine.Devices().size())}});
}

Reply EventLog::Query(const Request& request, Nanos now) const {
  // Defaults: the last seven days up to now, at most 500 events; both bounds are inclusive.
  Nanos from = now - 7 * 24 * 3600 * kSecond;
  Nanos to = now;
  int64_t limit = 500;
  auto bad = [](std::string message) { return ErrorReply(400, "INVALID_ARGUMENT", message); };
  if (const auto* text = request.Query("from")) {
    auto t = ParseRFC3339(*text);
    if (!t) return bad(fmt::format("invalid from {} (expected RFC3339)", Quote(*text)));
    from = ToNanos(*t);
  }
  if (const auto* text = request.Query("to")) {
    auto t = ParseRFC3339(*text);
    if (!t) return bad(fmt::format("invalid to {} (expected RFC3339)", Quote(*text)));
    to = ToNanos(*t);
  }
  if (const auto* text = request.Query("limit")) {
    // The whole text must be the number: "10x", "-5" and "0" are rejected.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (ec != std::errc() || end != text->data() + text->size() || limit <= 0) {
      return bad(fmt::format("invalid limit {}", Quote(*text)));
    }
  }
  const std::string* severity = request.Query("severity");
  // Any other severity value is an error rather than ignored.
  if (severity && *severity != "alert" && *severity != "warning" && *severity != "info") {
    return bad(
        fmt::format("invalid severity {} (expected alert, warning or info)", Quote(*severity)));
  }
  std::vector<const Event*> picked;
  for (const auto& e : events_) {
    if (e.time < from || e.time > to) continue;
    if (severity) {
      auto it = e.properties.find("event:severity");
      if (it == e.properties.end() || it->second != *severity) continue;
    }
    picked.push_back(&e);
  }
  // Keeps the newest events: with 600 matches and the default limit, the earliest 100 are dropped
  // and the rest stay in time order.
  if (static_cast<int64_t>(picked.size()) > limit) {
    picked.erase(picked.begin(), picked.end() - limit);
  }
  json list = json::array();
  for (const Event* e : picked) {
    json record = {{"name", e->name}, {"time", FormatNanos(e->time)}};
    // Record always adds a severity, so only events added directly without properties omit this
    // field.
    if (!e->properties.empty()) record["properties"] = e->properties;
    list.push_back(std::move(record));
  }
  return DataReply(200, std::move(list));
}

}  // namespace tarn::sim
