#pragma once

// One probe of one host: its devices, then, with a bounded number of requests in flight, the
// current telemetry of every device that offers telemetry and the telemetry schemas those
// devices name. What does not answer before the context's deadline is recorded as failed; the
// rest is kept (partial data).

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "api/device_management/client_with_responses.h"
#include "core/error.h"
#include "http/context.h"

namespace tarn::cmd::exporter {

namespace dm = api::device_management;

// The parts of a probe that fail on their own, each with its "up" and its duration.
inline constexpr std::string_view kCollectorDevices = "devices";
inline constexpr std::string_view kCollectorTelemetry = "telemetry";
inline constexpr std::string_view kCollectorSchemas = "schemas";

struct CollectorOutcome {
  bool up = true;
  double seconds = 0;
  std::vector<std::string> error_kinds;  // one per failed request ("timeout", "http", ...)
};

struct ProbeData {
  Result<std::vector<dm::Device>> devices = std::vector<dm::Device>{};
  // The devices that offer telemetry (indices into devices) and each one's reading, in order.
  std::vector<size_t> telemetry_devices;
  std::vector<Result<dm::DeviceTelemetry>> telemetry;
  // The telemetry schemas by id.
  std::map<std::string, Result<dm::TelemetrySchema>> schemas;
  std::map<std::string, CollectorOutcome, std::less<>> collectors;
  double seconds = 0;  // the whole probe
};

// Probes the host behind client; in_flight bounds the requests sent at once (at least 1).
ProbeData RunProbe(const dm::ClientWithResponses& client, const http::Context& ctx, int in_flight);

// The kind of a failed request for the exporter's error counts: "timeout" (the deadline passed
// or the probe was cancelled), "http" (the host answered with an error or an unreadable body),
// "connection" (no answer at all).
std::string ErrorKind(const Error& error, const http::Context& ctx);

// The failure of a probe's step when the host answered with anything but its success record.
Error UnexpectedAnswer(int status);

}  // namespace tarn::cmd::exporter
