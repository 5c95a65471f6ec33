/*
 * Describes, validates and applies device settings. The fan and zone schemas are built once as
 * JSON Schema-shaped records and looked up by id. CheckValues walks a subset of JSON Schema and
 * turns whole-number floats into integers as it goes. PatchSettings runs the request path: it
 * validates the body, checks the resource version, merges the patch onto a copy of the values,
 * checks that copy against the schema, and only then stores it and assigns a new version.
 */
#include "sim/settings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>

namespace tarn::sim {

using nlohmann::json;

namespace {

// Schema of one curve: a list of objects that each need an integer temperature_c and percent in
// 0..100. Point order and extra point members are not constrained here.
json curveSchema(const char* description) {
  json point = {{"type", "object"},
                {"required", {"temperature_c", "percent"}},
                {"properties",
                 {{"temperature_c",
                   {{"type", "integer"},
                    {"minimum", 0},
                    {"maximum", 100},
                    {"description", "temperature in degrees Celsius"}}},
                  {"percent",
                   {{"type", "integer"},
                    {"minimum", 0},
                    {"maximum", 100},
                    {"description", "fan duty at that temperature, percent"}}}}}};
  return {{"type", "array"}, {"items", point}, {"description", description}};
}

json intField(int lo, int hi, const char* description) {
  return {{"type", "integer"}, {"minimum", lo}, {"maximum", hi}, {"description", description}};
}

// The values object is closed (additionalProperties false) and all nine fields are required, so a
// patch can change fields but cannot remove one or add an unknown top-level key. The nested curves
// object and its points stay open to extra members.
json makeFanSchema() {
  json values = {
      {"type", "object"},
      {"additionalProperties", false},
      {"required",
       {"curves", "deadband", "down_count", "interval_secs", "lookahead", "min_percent", "mode",
        "percent", "ramp_down"}},
      {"properties",
       {{"mode",
         {{"type", "string"},
          {"enum", {"auto", "manual", "policy"}},
          {"description",
           "control mode: auto (backplane firmware), manual (fixed percent),\npolicy (curve "
           "governor)"}}},
        {"percent", intField(0, 100, "fixed duty in manual mode, percent")},
        {"min_percent", intField(0, 100, "hard floor of the target duty, percent")},
        {"down_count", intField(1, 60, "ticks a lower target must hold before ramp-down")},
        {"ramp_down", intField(1, 100, "maximum decrease per tick, percent")},
        {"deadband",
         intField(0, 50, "a new target within this much below the current one is ignored")},
        {"lookahead", intField(0, 10, "ticks over which a rising trend is extrapolated")},
        {"interval_secs", intField(1, 60, "seconds per control-loop tick")},
        {"curves",
         {{"type", "object"},
          {"required", {"board", "hdd", "nvme"}},
          {"description", "temperature-to-duty curves"},
          {"properties",
           {{"board", curveSchema("curve for the mainboard sensors")},
            {"hdd", curveSchema("curve for the hottest hard disk")},
            {"nvme", curveSchema("curve for the hottest NVMe drive")}}}}}}}};
  return {{"id", "fan.settings.v1"},
          {"description", "Fan control: mode, fixed duty and the policy governor's curves"},
          {"values_schema", values}};
}

// This schema leaves additionalProperties unset, so unknown fields pass; only sensor and
// target_temperature_c are required.
json makeZoneSchema() {
  json values = {{"type", "object"},
                 {"required", {"sensor", "target_temperature_c"}},
                 {"properties",
                  {{"sensor",
                    {{"type", "string"},
                     {"enum", {"hdd", "nvme", "board"}},
                     {"description", "sensor group that drives the zone"}}},
                   {"target_temperature_c", intField(20, 80, "temperature the zone aims for")},
                   {"alarm_temperature_c", intField(30, 90, "temperature that raises an alert")},
                   {"members",
                    {{"type", "array"},
                     {"items", {{"type", "string"}}},
                     {"description", "fans of the zone"}}}}}};
  return {{"id", "zone.settings.v1"},
          {"description", "Cooling zone: sensor group and temperature targets"},
          {"values_schema", values}};
}

// Takes value by reference because the integer check may rewrite it: a float with no fractional
// part and magnitude below 9e15, e.g. 40.0, becomes the integer 40, while 40.5 fails. The bound
// stays under 2^53, where doubles still hold every whole number exactly. A type name not listed
// here always matches.
bool typeMatches(const std::string& type, json& value) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  if (type == "number") return value.is_number();
  if (type == "integer") {
    if (value.is_number_integer()) return true;
    if (value.is_number_float()) {
      double d = value.get<double>();
      if (std::trunc(d) == d && std::fabs(d) < 9e15) {
        value = static_cast<int64_t>(d);
        return true;
      }
    }
    return false;
  }
  return true;
}

// Strings are shown without JSON quotes so a message reads "one of auto, manual, policy"; other
// values go through Dump.
std::string textOf(const json& value) {
  return value.is_string() ? value.get<std::string>() : Dump(value);
}

}  // namespace

// Every required fan.settings.v1 field is present and within range, so these values pass
// CheckValues. Curve points are listed by rising temperature, which FanTarget's interpolation
// expects.
json DefaultFanSettings() {
  auto curve = [](std::initializer_list<std::pair<int, int>> points) {
    json list = json::array();
    for (auto [t, p] : points) list.push_back({{"percent", p}, {"temperature_c", t}});
    return list;
  };
  return {{"mode", "policy"},
          {"percent", 40},
          {"min_percent", 20},
          {"down_count", 3},
          {"ramp_down", 5},
          {"deadband", 3},
          {"lookahead", 2},
          {"interval_secs", 5},
          {"curves",
           {{"board", curve({{40, 25}, {60, 50}, {75, 100}})},
            {"hdd", curve({{35, 25}, {42, 45}, {48, 70}, {55, 100}})},
            {"nvme", curve({{45, 30}, {60, 60}, {70, 100}})}}}};
}

// Recurses per member: target[key] creates a missing member before merging into it, so nested
// objects merge deeply while arrays and scalars are replaced whole. Example: target {mode: policy,
// percent: 40} with patch {mode: manual, percent: null} gives {mode: manual}.
void MergePatch(json& target, const json& patch) {
  if (!patch.is_object()) {
    target = patch;
    return;
  }
  // An object patch onto a non-object target starts from an empty object, dropping the old value.
  if (!target.is_object()) target = json::object();
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (it->is_null()) {
      target.erase(it.key());
    } else {
      MergePatch(target[it.key()], *it);
    }
  }
}

// Both records are built on the first call and live for the rest of the program, so the returned
// pointer stays valid; unknown ids give null.
const json* FindSettingsSchema(std::string_view id) {
  static const json fan = makeFanSchema();
  static const json zone = makeZoneSchema();
  if (id == "fan.settings.v1") return &fan;
  if (id == "zone.settings.v1") return &zone;
  return nullptr;
}

// Checks run in a fixed order: type, enum, minimum and maximum, then object members or array
// items. The first failure comes back as a message naming its path, e.g.
// values.curves.hdd[2].percent. value must be mutable because typeMatches normalises integers in
// place, so callers check a copy they then store.
std::string CheckValues(const json& schema, json& value, const std::string& path) {
  if (!schema.is_object()) return {};
  if (auto t = schema.find("type"); t != schema.end() && t->is_string()) {
    if (!typeMatches(t->get<std::string>(), value)) {
      return fmt::format("{} must be of type {}", path, t->get<std::string>());
    }
  }
  // Enum membership uses JSON equality after the type step has normalised the value; options are
  // collected for the message either way.
  if (auto e = schema.find("enum"); e != schema.end() && e->is_array()) {
    bool found = false;
    std::vector<std::string> names;
    for (const auto& option : *e) {
      found = found || option == value;
      names.push_back(textOf(option));
    }
    if (!found) return fmt::format("{} must be one of {}", path, fmt::join(names, ", "));
  }
  // Bounds compare as doubles, so one integer bound applies to both integer and float values.
  if (value.is_number()) {
    double v = value.get<double>();
    if (auto lo = schema.find("minimum");
        lo != schema.end() && lo->is_number() && v < lo->get<double>()) {
      return fmt::format("{} must be at least {}", path, textOf(*lo));
    }
    if (auto hi = schema.find("maximum");
        hi != schema.end() && hi->is_number() && v > hi->get<double>()) {
      return fmt::format("{} must be at most {}", path, textOf(*hi));
    }
  }
  if (value.is_object()) {
    const json* properties = nullptr;
    if (auto p = schema.find("properties"); p != schema.end() && p->is_object()) properties = &*p;
    // Required names are checked before any member is walked, so a missing field is reported ahead
    // of a bad value elsewhere in the same object.
    if (auto r = schema.find("required"); r != schema.end() && r->is_array()) {
      for (const auto& name : *r) {
        if (name.is_string() && !value.contains(name.get<std::string>())) {
          return fmt::format("{}.{} is required", path, name.get<std::string>());
        }
      }
    }
    // Only an explicit false closes the object; when additionalProperties is absent, extra members
    // are allowed.
    bool closed = schema.value("additionalProperties", true) == false;
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string field = path + "." + it.key();
      // Members with a property schema are checked recursively; members without one are rejected
      // only when the object is closed.
      if (properties && properties->contains(it.key())) {
        if (auto problem = CheckValues((*properties)[it.key()], *it, field); !problem.empty()) {
          return problem;
        }
      } else if (closed) {
        return fmt::format("{} is not a known field", field);
      }
    }
  }
  if (value.is_array()) {
    if (auto items = schema.find("items"); items != schema.end()) {
      for (size_t i = 0; i < value.size(); ++i) {
        if (auto problem = CheckValues(*items, value[i], fmt::format("{}[{}]", path, i));
            !problem.empty()) {
          return problem;
        }
      }
    }
  }
  return {};
}

json SettingsDocumentJson(const Device& device) {
  return {{"resource_version", device.resource_version},
          {"schema", device.settings_schema},
          {"values", device.settings_values}};
}

// Body errors are checked before the version, so a malformed patch gets 400 even when it is also
// stale. The merge works on a copy: any failure returns before device is touched, and only a
// passing result replaces the values and takes a new version from machine.
Reply PatchSettings(Device& device, Machine& machine, const std::string& body) {
  json patch = json::parse(body, nullptr, false);
  if (patch.is_discarded() || !patch.is_object()) {
    return ErrorReply(400, "INVALID_ARGUMENT", "patch document must be a JSON object");
  }
  auto version = patch.find("resource_version");
  if (version == patch.end() || !version->is_string() || version->get<std::string>().empty()) {
    return ErrorReply(400, "INVALID_ARGUMENT", "resource_version is required");
  }
  // A null or empty schema counts as not given; any other string must equal the device's own
  // schema id.
  if (auto schema = patch.find("schema"); schema != patch.end() && !schema->is_null()) {
    if (!schema->is_string()) return ErrorReply(400, "INVALID_ARGUMENT", "schema must be a string");
    const auto& id = schema->get_ref<const std::string&>();
    if (!id.empty() && id != device.settings_schema) {
      return ErrorReply(400, "INVALID_ARGUMENT",
                        fmt::format("schema {} does not match the device's settings schema {}", id,
                                    device.settings_schema));
    }
  }
  auto values = patch.find("values");
  if (values == patch.end() || !values->is_object()) {
    return ErrorReply(400, "INVALID_ARGUMENT", "values must be a JSON object");
  }
  // Example: if the device holds version v and the patch names any other string, the reply is 409
  // with current_resource_version v, so the client can re-read and retry.
  if (version->get<std::string>() != device.resource_version) {
    return ErrorReply(409, "SETTINGS_VERSION_CONFLICT",
                      fmt::format("settings of {} changed since resource_version {}", device.id,
                                  version->get<std::string>()),
                      {{"current_resource_version", device.resource_version}});
  }
  json merged = device.settings_values;
  MergePatch(merged, *values);
  // When the device's schema id is not known here, the merged values are stored without checks.
  if (const json* schema = FindSettingsSchema(device.settings_schema)) {
    if (auto problem = CheckValues((*schema)["values_schema"], merged); !problem.empty()) {
      return ErrorReply(400, "INVALID_ARGUMENT", problem);
    }
  }
  device.settings_values = std::move(merged);
  device.resource_version = machine.NextResourceVersion();
  return DataReply(200, SettingsDocumentJson(device));
}

}  // namespace tarn::sim
