#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "sim/faults.h"
#include "sim/identity.h"
#include "sim/machine.h"
#include "sim/users.h"

namespace tarn::sim {

// A host described in YAML:
//
//   identity: {device_name: nas-1, device_model: TarnBox S8, hash: ab12, os_version: 3.4.1}
//   users: [{username: admin, password: secret}]
//   tokens: {lifetime: 3600, refresh_lifetime: 86400}          # seconds
//   operations: {duration_ms: 3000, running_after_ms: 300}
//   telemetry: {step_seconds: 5, history_minutes: 60}
//   devices:
//     default: true        # start from the default machine (the default)
//     count: 500           # grow it to at least this many devices
//     remove: [nic-wlp5s0]
//     add:                 # a new id starts from its kind's template; a known id is changed
//       - {id: fan-x, kind: fan, name: Rear fan, state: degraded}
//   faults: [{route: GET /v1/device_management/events, status: 500, count: 2}]
//
// Every member is optional; command-line options override what the file says.
struct Scenario {
  std::optional<std::string> device_name, device_model, hash, os_version;
  std::optional<bool> initialized;
  std::vector<UserAccount> users;
  std::optional<int64_t> token_lifetime, refresh_lifetime;
  std::optional<int64_t> operation_ms, running_after_ms;
  std::optional<int64_t> telemetry_step_seconds, history_minutes;
  bool default_devices = true;
  int device_count = 0;
  std::vector<std::string> remove;
  std::vector<nlohmann::json> add;
  std::vector<FaultRule> faults;
};

// Reads a scenario from YAML text; errors name the line and column.
Result<Scenario> ParseScenario(const std::string& yaml_text);
Result<Scenario> LoadScenario(const std::string& path);

// Converts YAML to JSON: plain scalars become null, booleans, integers or numbers when they
// read as such, quoted scalars stay strings.
Result<nlohmann::json> YamlToJson(const std::string& yaml_text);

// Applies the scenario's device edits to a machine.
Result<void> ApplyDevices(const Scenario& scenario, Machine& machine, uint64_t seed);

}  // namespace tarn::sim
