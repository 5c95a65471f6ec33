#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tarn::sim {

// One managed hardware device of the simulated host, with the state that its telemetry,
// settings and commands act on.
struct Device {
  std::string id;
  std::string kind;
  std::string name;
  std::string state = "online";
  nlohmann::json capabilities = nlohmann::json::array();  // CapabilityDescriptor objects
  nlohmann::json relations = nlohmann::json::array();     // DeviceRelation objects
  nlohmann::json detail;                                  // null when the device has none

  std::string telemetry_schema;  // empty: no telemetry
  std::string settings_schema;   // empty: no settings
  nlohmann::json settings_values = nlohmann::json::object();
  std::string resource_version;
  std::set<std::string> invalid_metrics;
  // Per-device variation of the telemetry curves.
  double phase = 0;
  double offset = 0;

  // The wire form of the device.
  nlohmann::json ToJson() const;
  bool HasCapability(std::string_view name) const;
  // True when a capability lists the command.
  bool AcceptsCommand(std::string_view command) const;
};

// The host's device inventory in a stable order. Changes go through Touch() so the cached
// wire form of the whole list stays current.
class Machine {
 public:
  // Adds a device; a device with an id already present replaces it.
  void Add(Device device);
  // Removes a device; false when there is none with that id.
  bool Remove(std::string_view id);
  Device* Find(std::string_view id);
  const Device* Find(std::string_view id) const;
  const std::vector<Device>& Devices() const { return devices_; }
  std::vector<Device>& mutableDevices() { return devices_; }

  // Marks the inventory as changed (state, detail, names).
  void Touch() { ++generation_; }
  // The "data" envelope of the whole list, rendered once per change.
  const std::string& ListBody();
  // A fresh resource version: unique across the host, increasing with every write.
  std::string NextResourceVersion() { return std::to_string(++resource_counter_); }

 private:
  std::vector<Device> devices_;
  std::map<std::string, size_t, std::less<>> index_;
  uint64_t generation_ = 1;
  uint64_t rendered_generation_ = 0;
  std::string list_body_;
  uint64_t resource_counter_ = 4100;
};

// Builds the inventory of the default host: a backplane with eight bays and six disks, four
// fans in two zones, a CPU, memory, two NICs and a GPU. extra_devices > 0 grows the host to at
// least that many devices with further bays and disks, for load tests.
Machine DefaultMachine(uint64_t seed, int extra_devices = 0);

// A device of a known kind with the capabilities, detail, telemetry and settings that kind
// has on the default host; id and name are filled in by the caller. Unknown kinds get no
// capabilities.
Device TemplateDevice(const std::string& kind, uint64_t seed, int index);

}  // namespace tarn::sim
