#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/events.h"
#include "sim/machine.h"
#include "sim/operations.h"
#include "sim/telemetry.h"
#include "sim/wire.h"

namespace tarn::sim {

struct DeviceServiceOptions {
  uint64_t seed = 1;
  OperationTiming timing;
  Nanos telemetry_step = 5 * kSecond;
  Nanos history_past = 60 * 60 * kSecond;
  size_t history_capacity = 4320;
};

// The device-management service under /v1/device_management: the thirteen operations over one
// machine, its telemetry, events and operations. Callers authenticate first. Thread-safe.
class DeviceService {
 public:
  DeviceService(Machine machine, DeviceServiceOptions options, Clock clock);

  // Answers a request; segments are the decoded path segments after "/v1/device_management".
  Reply Handle(const Request& request, const std::vector<std::string>& segments);

  // For the control endpoints and scenarios.
  void AddEvent(Event event);
  // Sets a device's state; false when there is no such device.
  bool SetDeviceState(const std::string& id, const std::string& state);
  size_t DeviceCount() const;
  // Scripts a device's telemetry (TelemetryStore::Script with "points", Append with "metrics").
  // An error reply for an unknown device or a malformed body.
  Reply ScriptTelemetry(const std::string& id, const nlohmann::json& body);

 private:
  Reply listDevices(const Request& request);
  Reply deviceRoute(const Request& request, const std::vector<std::string>& segments, Nanos now);

  Clock clock_;
  mutable std::mutex mu_;
  Machine machine_;
  TelemetryStore telemetry_;
  EventLog events_;
  OperationStore operations_;
};

}  // namespace tarn::sim
