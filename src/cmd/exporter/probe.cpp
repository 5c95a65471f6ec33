/*
 * Runs one probe of a host in two stages: a device listing, then a fan-out through RunBounded that
 * fetches each distinct telemetry schema and the reading of each device offering telemetry. Each
 * request passes through sendBefore, so nothing is sent once the context is done, and through
 * successData, which turns a typed answer into its data or a failure. Failures are classified by
 * ErrorKind at the moment they occur and gathered into one CollectorOutcome per stage. The results
 * of both stages end up in ProbeData.
 */
#include "cmd/exporter/probe.h"

#include <set>
#include <utility>

#include "core/bounded_run.h"

namespace tarn::cmd::exporter {

namespace {

using ProbeClock = std::chrono::steady_clock;

// The steady clock keeps durations from jumping or going negative when the wall clock is changed
// during a probe.
double secondsSince(ProbeClock::time_point start) {
  return std::chrono::duration<double>(ProbeClock::now() - start).count();
}

// Only a capability named exactly "telemetry" counts. A device whose capability names no schema is
// still probed for telemetry, but its schema is left empty so that nothing is requested for it.
bool offersTelemetry(const dm::Device& device, std::string* schema) {
  if (!device.Capabilities) return false;
  for (const auto& capability : *device.Capabilities) {
    if (capability.Name == "telemetry") {
      *schema = capability.Schema.value_or("");
      return true;
    }
  }
  return false;
}

// The record of a typed answer, or the failure: a transport error as it is, an answer without
// the success record as UnexpectedAnswer of its status.
template <typename Response, typename Envelope, typename Value>
Result<Value> successData(Result<Response> response, std::optional<Envelope> Response::*success,
                          Value Envelope::*data) {
  if (!response) return Fail(std::move(response.error()));
  auto& envelope = (*response).*success;
  // Moves the data field out of the success envelope, for example Data of JSON200 on a 200 answer;
  // any other answer fails with its HTTP status code.
  if (envelope) return std::move((*envelope).*data);
  return Fail(UnexpectedAnswer(response->HTTPResponse.status_code));
}

// One request of the pool, unless the deadline has passed already: then it is not sent.
template <typename Send>
auto sendBefore(const http::Context& ctx, Send&& send) -> decltype(send()) {
  // A skipped request fails with the context's own error, which ErrorKind then reports as a
  // timeout because the context is done.
  if (ctx.Done()) return Fail(ctx.Err());
  return send();
}

}  // namespace

Error UnexpectedAnswer(int status) { return Error::Format("unexpected response: {}", status); }

std::string ErrorKind(const Error& error, const http::Context& ctx) {
  // Checked first: once the context is done, every failure classified from then on counts as a
  // timeout, even one the host answered with an error.
  if (ctx.Done()) return "timeout";
  if (error.message().starts_with("unexpected response")) return "http";
  // Any message containing "decod" is taken to mean the host sent a body that could not be read.
  if (error.message().find("decod") != std::string::npos) return "http";
  return "connection";
}

ProbeData RunProbe(const dm::ClientWithResponses& client, const http::Context& ctx, int in_flight) {
  ProbeData data;
  const auto start = ProbeClock::now();

  // The devices entry is created first, so a failed listing leaves it as the only collector: the
  // early return below never adds schemas or telemetry.
  auto& listing = data.collectors[std::string(kCollectorDevices)];
  auto listed = sendBefore(ctx, [&] {
    return successData(client.GetDevicesWithResponse(ctx, std::nullopt),
                       &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  });
  if (listed) {
    // A 200 answer without a device list counts as a host with no devices, not as a failure.
    data.devices = std::move(*listed).value_or(std::vector<dm::Device>{});
  } else {
    data.devices = Fail(std::move(listed.error()));
  }
  listing.seconds = secondsSince(start);
  if (!data.devices) {
    listing.up = false;
    listing.error_kinds.push_back(ErrorKind(data.devices.error(), ctx));
    data.seconds = secondsSince(start);
    return data;
  }

  // The set removes duplicate schema ids and sorts them, so each schema is fetched once however
  // many devices name it, and an empty id is never requested.
  std::set<std::string> schema_ids;
  for (size_t i = 0; i < data.devices->size(); ++i) {
    std::string schema;
    if (!offersTelemetry((*data.devices)[i], &schema)) continue;
    data.telemetry_devices.push_back(i);
    if (!schema.empty()) schema_ids.insert(schema);
  }
  std::vector<std::string> schema_list(schema_ids.begin(), schema_ids.end());

  // Schemas first in the queue: each serves many devices. Every task writes its own slot only.
  const size_t schema_count = schema_list.size();
  const size_t device_count = data.telemetry_devices.size();
  // Each slot holds a failure until its own task overwrites it.
  std::vector<Result<dm::TelemetrySchema>> schema_results(schema_count, Fail(Error("not asked")));
  data.telemetry.assign(device_count, Fail(Error("not asked")));
  // The kind of each failure, taken when it happens: by the end the deadline may have passed
  // for everyone.
  std::vector<std::string> schema_kinds(schema_count);
  std::vector<std::string> telemetry_kinds(device_count);
  const auto fan_out = ProbeClock::now();
  // Indices below schema_count are schemas and the rest are devices. With 2 schemas and 3 devices,
  // indices 0 and 1 fetch schemas, and index 4 fills device slot 2.
  RunBounded(schema_count + device_count, in_flight, [&](size_t index) {
    if (index < schema_count) {
      schema_results[index] = sendBefore(ctx, [&] {
        return successData(client.GetTelemetrySchemaWithResponse(ctx, schema_list[index]),
                           &dm::GetTelemetrySchemaHTTPResponse::JSON200,
                           &dm::GetTelemetrySchemaResponse::Data);
      });
      if (!schema_results[index])
        schema_kinds[index] = ErrorKind(schema_results[index].error(), ctx);
      return;
    }
    const dm::Device& device = (*data.devices)[data.telemetry_devices[index - schema_count]];
    data.telemetry[index - schema_count] = sendBefore(ctx, [&] {
      return successData(client.GetDeviceTelemetryWithResponse(ctx, device.Id),
                         &dm::GetDeviceTelemetryHTTPResponse::JSON200,
                         &dm::GetDeviceTelemetryResponse::Data);
    });
    const auto& reading = data.telemetry[index - schema_count];
    if (!reading) telemetry_kinds[index - schema_count] = ErrorKind(reading.error(), ctx);
  });
  // Schemas and readings share one pool, so both collectors report the same fan-out duration
  // rather than a time of their own.
  const double fan_out_seconds = secondsSince(fan_out);

  auto& schemas = data.collectors[std::string(kCollectorSchemas)];
  schemas.seconds = fan_out_seconds;
  for (size_t i = 0; i < schema_count; ++i) {
    // One failed schema marks the whole collector down and adds its kind. The failure is still
    // stored under its id, so devices naming that schema read as down later.
    if (!schema_results[i]) {
      schemas.up = false;
      schemas.error_kinds.push_back(schema_kinds[i]);
    }
    data.schemas.emplace(schema_list[i], std::move(schema_results[i]));
  }
  auto& telemetry = data.collectors[std::string(kCollectorTelemetry)];
  telemetry.seconds = fan_out_seconds;
  for (size_t i = 0; i < device_count; ++i) {
    if (!data.telemetry[i]) {
      telemetry.up = false;
      telemetry.error_kinds.push_back(telemetry_kinds[i]);
    }
  }
  data.seconds = secondsSince(start);
  return data;
}

}  // namespace tarn::cmd::exporter
