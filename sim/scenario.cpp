/*
 * Loads a YAML scenario into a Scenario and applies its device edits to a Machine. The YAML is
 * first turned into JSON: plain scalars are typed by their text and quoted ones stay strings.
 * ParseScenario then reads each optional field from its section, reporting a wrong type by section
 * and name, and checks the add, users and faults lists. LoadScenario reads a file and prefixes any
 * error with its path. ApplyDevices runs against an existing machine, doing removals first, then
 * edits or additions, each overridden by its spec's fields.
 */
#include "sim/scenario.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "sim/settings.h"

namespace tarn::sim {

using nlohmann::json;

namespace {

json scalarToJson(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  // yaml-cpp tags a quoted scalar "!", so "3" or "true" written in quotes stays a string instead
  // of becoming a number or boolean.
  if (node.Tag() == "!") return text;  // quoted
  // An empty plain scalar, as in "lifetime:" with nothing after it, is null, so member() treats
  // the field as absent.
  if (text == "~" || text == "null" || text == "Null" || text == "NULL" || text.empty()) {
    return nullptr;
  }
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  // Integers are tried before doubles, so "3000" stays an integer. "1.5" stops at '.' and becomes
  // a double. Text that neither parser takes whole, such as "0x10", "+5" or "1e400", stays a
  // string.
  int64_t i = 0;
  auto [iend, iec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (iec == std::errc() && iend == text.data() + text.size()) return i;
  double d = 0;
  auto [dend, dec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (dec == std::errc() && dend == text.data() + text.size()) return d;
  return text;
}

json nodeToJson(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return scalarToJson(node);
    case YAML::NodeType::Sequence: {
      json list = json::array();
      for (const auto& item : node) list.push_back(nodeToJson(item));
      return list;
    }
    case YAML::NodeType::Map: {
      json obj = json::object();
      for (const auto& kv : node) obj[kv.first.as<std::string>()] = nodeToJson(kv.second);
      return obj;
    }
    // Null and undefined nodes both come out as JSON null, so an empty document yields null.
    default:
      return nullptr;
  }
}

// A missing key and an explicit null both give an empty optional, leaving the Scenario default.
// Only a present value of the wrong JSON type is an error, e.g. lifetime: abc for an int64_t.
template <typename T>
Result<std::optional<T>> member(const json& obj, const char* section, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return std::optional<T>();
  try {
    return std::optional<T>(it->get<T>());
  } catch (const json::exception&) {
    return Fail(Error::Format("scenario: {}.{} has the wrong type", section, name));
  }
}

// A missing section, or one that is not a mapping (tokens: 5), reads as an empty object, so its
// fields stay unset instead of failing.
const json& section(const json& doc, const char* name) {
  static const json empty = json::object();
  auto it = doc.find(name);
  return it != doc.end() && it->is_object() ? *it : empty;
}

}  // namespace

Result<json> YamlToJson(const std::string& yaml_text) {
  try {
    return nodeToJson(YAML::Load(yaml_text));
  } catch (const YAML::Exception& e) {
    // yaml-cpp marks count from zero; one is added so the message matches the line and column an
    // editor shows.
    return Fail(Error::Format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  }
}

Result<Scenario> ParseScenario(const std::string& yaml_text) {
  auto doc = YamlToJson(yaml_text);
  if (!doc) return Fail(Error::Wrapf(doc.error(), "scenario: {}"));
  // An empty file parses to null and gives the all-default Scenario.
  if (doc->is_null()) return Scenario{};
  if (!doc->is_object()) return Fail("scenario: the document must be a mapping");
  Scenario s;
  const json& identity = section(*doc, "identity");
// A wrong type ends the whole parse with that error. An absent field leaves the target's default,
// so default_devices stays true.
#define TARN_SIM_READ(target, type, sec, obj, name) \
  if (auto v = member<type>(obj, sec, name); !v) {  \
    return Fail(v.error());                         \
  } else {                                          \
    if (*v) target = **v;                           \
  }
  TARN_SIM_READ(s.device_name, std::string, "identity", identity, "device_name");
  TARN_SIM_READ(s.device_model, std::string, "identity", identity, "device_model");
  TARN_SIM_READ(s.hash, std::string, "identity", identity, "hash");
  TARN_SIM_READ(s.os_version, std::string, "identity", identity, "os_version");
  TARN_SIM_READ(s.initialized, bool, "identity", identity, "initialized");
  const json& tokens = section(*doc, "tokens");
  TARN_SIM_READ(s.token_lifetime, int64_t, "tokens", tokens, "lifetime");
  TARN_SIM_READ(s.refresh_lifetime, int64_t, "tokens", tokens, "refresh_lifetime");
  const json& ops = section(*doc, "operations");
  TARN_SIM_READ(s.operation_ms, int64_t, "operations", ops, "duration_ms");
  TARN_SIM_READ(s.running_after_ms, int64_t, "operations", ops, "running_after_ms");
  const json& telemetry = section(*doc, "telemetry");
  TARN_SIM_READ(s.telemetry_step_seconds, int64_t, "telemetry", telemetry, "step_seconds");
  TARN_SIM_READ(s.history_minutes, int64_t, "telemetry", telemetry, "history_minutes");
  const json& devices = section(*doc, "devices");
  TARN_SIM_READ(s.default_devices, bool, "devices", devices, "default");
  TARN_SIM_READ(s.device_count, int, "devices", devices, "count");
  TARN_SIM_READ(s.remove, std::vector<std::string>, "devices", devices, "remove");
#undef TARN_SIM_READ
  // Entries are kept as raw JSON and only checked for a string id here; ApplyDevices reads their
  // other fields.
  if (auto add = devices.find("add"); add != devices.end() && !add->is_null()) {
    if (!add->is_array()) return Fail("scenario: devices.add must be a list");
    for (const auto& d : *add) {
      if (!d.is_object() || !d.contains("id") || !d["id"].is_string()) {
        return Fail("scenario: every entry of devices.add needs a string id");
      }
      s.add.push_back(d);
    }
  }
  if (auto users = doc->find("users"); users != doc->end() && !users->is_null()) {
    if (!users->is_array()) return Fail("scenario: users must be a list");
    for (const auto& u : *users) {
      if (!u.is_object() || !u.value("username", json()).is_string() ||
          !u.value("password", json()).is_string()) {
        return Fail("scenario: every user needs a string username and password");
      }
      // role falls back to "admin" when the entry has none.
      s.users.push_back(UserAccount{u["username"], u["password"], u.value("role", "admin")});
    }
  }
  if (auto faults = doc->find("faults"); faults != doc->end() && !faults->is_null()) {
    if (!faults->is_array()) return Fail("scenario: faults must be a list");
    for (const auto& f : *faults) {
      auto rule = ParseFaultRule(f);
      if (!rule) return Fail(Error::Wrapf(rule.error(), "scenario: {}"));
      s.faults.push_back(std::move(*rule));
    }
  }
  return s;
}

Result<Scenario> LoadScenario(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Fail(Error::FromErrno("open " + path, errno));
  std::ostringstream text;
  text << in.rdbuf();
  auto s = ParseScenario(text.str());
  if (!s) return Fail(Error::Wrapf(s.error(), "{}: {}", path));
  return s;
}

Result<void> ApplyDevices(const Scenario& scenario, Machine& machine, uint64_t seed) {
  // Removals run before additions, so a spec can re-add a removed id, which then starts from its
  // template. An id not present fails the call, and the removals done before it stay applied.
  for (const auto& id : scenario.remove) {
    if (!machine.Remove(id)) return Fail(Error::Format("scenario: no device {} to remove", id));
  }
  // New devices are numbered from the device count after removals; each new id takes the next
  // index for its template.
  int index = static_cast<int>(machine.Devices().size());
  for (const auto& spec : scenario.add) {
    std::string id = spec["id"];
    Device d;
    // A known id starts from a copy of its current device and needs no kind.
    if (const Device* known = machine.Find(id)) {
      d = *known;
    } else {
      if (!spec.contains("kind") || !spec["kind"].is_string()) {
        return Fail(Error::Format("scenario: new device {} needs a kind", id));
      }
      d = TemplateDevice(spec["kind"], seed, index++);
      d.id = id;
    }
    try {
      // A field of the wrong type throws. The throw is caught below and reported with the device
      // id, and the partly edited device is not added.
      if (spec.contains("kind")) d.kind = spec["kind"];
      if (spec.contains("name")) d.name = spec["name"];
      if (spec.contains("state")) d.state = spec["state"];
      if (spec.contains("detail")) d.detail = spec["detail"];
      if (spec.contains("relations")) d.relations = spec["relations"];
      if (spec.contains("capabilities")) d.capabilities = spec["capabilities"];
      if (spec.contains("invalid_metrics")) {
        d.invalid_metrics = spec["invalid_metrics"].get<std::set<std::string>>();
      }
      if (spec.contains("settings")) {
        MergePatch(d.settings_values, spec["settings"]);
        d.resource_version.clear();
      }
    } catch (const json::exception& e) {
      return Fail(Error::Format("scenario: device {}: {}", id, e.what()));
    }
    machine.Add(std::move(d));
  }
  return Ok();
}

}  // namespace tarn::sim
