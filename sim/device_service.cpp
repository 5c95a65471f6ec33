/*
 * Serves the device-management routes over one machine, with every public method holding mu_.
 * Handle reads the clock once, lets due operations settle, and then routes on the first path
 * segment. Per-device paths go to deviceRoute, which handles commands before looking the device up
 * and otherwise serves the device, its settings or its telemetry. A settings patch that succeeds
 * is logged as an event. The control endpoints reach the same state through AddEvent,
 * SetDeviceState and ScriptTelemetry, under the same lock.
 */
#include "sim/device_service.h"

#include <fmt/format.h>

#include "sim/settings.h"

namespace tarn::sim {

using nlohmann::json;

namespace {

Reply notFound(const std::string& what) {
  return ErrorReply(404, "NOT_FOUND", fmt::format("{} not found", what));
}

Reply methodNotAllowed() { return ErrorReply(405, "METHOD_NOT_ALLOWED", "method not allowed"); }

}  // namespace

DeviceService::DeviceService(Machine machine, DeviceServiceOptions options, Clock clock)
    : clock_(std::move(clock)),
      machine_(std::move(machine)),
      telemetry_(options.seed, options.telemetry_step, options.history_past,
                 options.history_capacity),
      operations_(options.timing) {
  // Seeded events are placed relative to the clock's reading at construction.
  events_.SeedHistory(machine_, clock_());
}

void DeviceService::AddEvent(Event event) {
  std::lock_guard lock(mu_);
  events_.Add(std::move(event));
}

bool DeviceService::SetDeviceState(const std::string& id, const std::string& state) {
  std::lock_guard lock(mu_);
  Device* d = machine_.Find(id);
  if (!d) return false;
  d->state = state;
  machine_.Touch();
  return true;
}

Reply DeviceService::ScriptTelemetry(const std::string& id, const json& body) {
  std::lock_guard lock(mu_);
  Device* device = machine_.Find(id);
  if (!device) return notFound("device " + id);
  // "points" wins when both fields are present. With neither, Append gets an empty metrics object
  // stamped with the current time.
  Result<void> done =
      body.contains("points")
          ? telemetry_.Script(*device, body["points"])
          : telemetry_.Append(*device, body.value("metrics", json::object()), clock_());
  if (!done) return ErrorReply(400, "INVALID_ARGUMENT", done.error().message());
  return DataReply(200, {{"id", id}, {"scripted", true}});
}

size_t DeviceService::DeviceCount() const {
  std::lock_guard lock(mu_);
  return machine_.Devices().size();
}

Reply DeviceService::Handle(const Request& request, const std::vector<std::string>& segments) {
  std::lock_guard lock(mu_);
  Nanos now = clock_();
  // Runs before routing, so operation lookups and device reads reflect every completion due by
  // now.
  operations_.Settle(machine_, events_, now);
  const std::string& method = request.method;
  if (segments.empty()) return notFound("route");
  const std::string& head = segments[0];
  size_t n = segments.size();

  if (head == "devices") {
    if (n == 1) return method == "GET" ? listDevices(request) : methodNotAllowed();
    return deviceRoute(request, segments, now);
  }
  if (head == "events" && n == 1) {
    return method == "GET" ? events_.Query(request, now) : methodNotAllowed();
  }
  if (head == "health" && n == 1) {
    return method == "GET" ? JsonReply(200, {{"message", "device management is healthy"}})
                           : methodNotAllowed();
  }
  if (head == "operations" && n == 2) {
    if (method == "GET") return operations_.Get(segments[1]);
    if (method == "DELETE") return operations_.Cancel(segments[1], now);
    return methodNotAllowed();
  }
  // Matches /settings/schemas/{name} and /telemetry/schemas/{name}; any method but GET gets 405.
  if (n == 3 && segments[1] == "schemas" && (head == "settings" || head == "telemetry")) {
    if (method != "GET") return methodNotAllowed();
    if (head == "settings") {
      const json* schema = FindSettingsSchema(segments[2]);
      return schema ? DataReply(200, *schema) : notFound("settings schema " + segments[2]);
    }
    const TelemetrySchemaSpec* schema = FindTelemetrySchema(segments[2]);
    return schema ? DataReply(200, TelemetrySchemaJson(*schema))
                  : notFound("telemetry schema " + segments[2]);
  }
  return notFound("route");
}

Reply DeviceService::listDevices(const Request& request) {
  const std::string* kind = request.Query("kind");
  const std::string* state = request.Query("state");
  const std::string* capability = request.Query("capability");
  // Without filters the machine's prebuilt list body is returned as is.
  if (!kind && !state && !capability) {
    Reply reply;
    reply.body = machine_.ListBody();
    return reply;
  }
  json list = json::array();
  // Filters combine: ?kind=disk&state=degraded keeps only degraded disks.
  for (const auto& d : machine_.Devices()) {
    if (kind && d.kind != *kind) continue;
    if (state && d.state != *state) continue;
    if (capability && !d.HasCapability(*capability)) continue;
    list.push_back(d.ToJson());
  }
  return DataReply(200, std::move(list));
}

Reply DeviceService::deviceRoute(const Request& request, const std::vector<std::string>& segments,
                                 Nanos now) {
  const std::string& method = request.method;
  const std::string& id = segments[1];
  size_t n = segments.size();
  std::string tail = n >= 3 ? segments[2] : "";
  // Only telemetry/history may have a fourth segment; any other longer path is 404 before the
  // device is looked up.
  if (n == 4 && tail == "telemetry" && segments[3] == "history")
    tail = "telemetry/history";
  else if (n > 3)
    return notFound("route");

  if (tail == "commands") {
    if (method != "POST") return methodNotAllowed();
    // Reached before the device lookup, so an unknown id is left for OperationStore::Submit to
    // report. The Idempotency-Key header is passed along.
    return operations_.Submit(machine_, id, request.body, request.Header("Idempotency-Key"), now);
  }
  Device* device = machine_.Find(id);
  if (!device) return notFound("device " + id);
  if (tail.empty()) return method == "GET" ? DataReply(200, device->ToJson()) : methodNotAllowed();

  if (tail == "settings") {
    // A device without a settings schema answers 404 to every method here.
    if (device->settings_schema.empty()) {
      return ErrorReply(404, "NOT_FOUND", fmt::format("device {} has no settings", id));
    }
    if (method == "GET") return DataReply(200, SettingsDocumentJson(*device));
    if (method != "PATCH") return methodNotAllowed();
    std::string content_type = request.Header("Content-Type");
    // Any content type containing "json" passes, for example application/merge-patch+json.
    if (content_type.find("json") == std::string::npos) {
      return ErrorReply(400, "INVALID_ARGUMENT", "patch body must be application/json");
    }
    Reply reply = PatchSettings(*device, machine_, request.body);
    // The event is recorded only on 200 and carries the resource version read after the patch.
    if (reply.status == 200) {
      events_.Record(now, "settings_changed", "info",
                     {{"device", id},
                      {"schema", device->settings_schema},
                      {"resource_version", device->resource_version}});
    }
    return reply;
  }
  if (tail == "telemetry" || tail == "telemetry/history") {
    if (method != "GET") return methodNotAllowed();
    if (device->telemetry_schema.empty()) {
      return ErrorReply(404, "NOT_FOUND", fmt::format("device {} reports no telemetry", id));
    }
    if (tail == "telemetry") return DataReply(200, telemetry_.Current(*device, now));
    // Yields either a ready error reply or a HistoryQuery.
    auto query = ParseHistoryQuery(request, now);
    if (auto* error = std::get_if<Reply>(&query)) return *error;
    const auto& samples = telemetry_.History(*device, now);
    return DataReply(
        200, telemetry_.Points(*device, SelectHistory(samples, std::get<HistoryQuery>(query))));
  }
  return notFound("route");
}

}  // namespace tarn::sim
