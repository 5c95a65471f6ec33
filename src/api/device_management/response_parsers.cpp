/*
 * Turns raw HTTP responses into each operation's typed response. Each plain parser uses On() to
 * list the status codes whose JSON body fills a matching optional member, and ParseTypedResponse
 * does the matching. The Each variants stream the list in a 200 JSON answer into a ListSink
 * instead of storing it, and hand every other answer to the plain parser. The telemetry history
 * variant adds a check-only path: when QuickCheckTelemetryHistory is sure the text decodes,
 * nothing is decoded and the sink receives only the list count, the presence flag and the
 * canonical span.
 */
#include "api/device_management/response_parsers.h"

#include "api/device_management/history_check.h"

namespace tarn::api::device_management {

namespace {

// Pairs a status code with the optional member it fills. R and V are deduced from the member
// pointer, so each call names only the code and the member.
template <typename R, typename V>
constexpr StatusField<R, V> On(int code, std::optional<V> R::*field) {
  return {code, field};
}

// parse(raw), but a 200 JSON answer's list List goes element by element to sink
// (codec::FromJSONTextEach) and JSON200 is set with List absent.
template <auto List, typename R, typename T>
Result<R> parseEach(http::Response raw, codec::ListSink<T>& sink,
                    Result<R> (*parse)(http::Response)) {
  using Envelope = typename decltype(R::JSON200)::value_type;
  // Other statuses and non-JSON answers, error answers included, keep the plain parser's handling.
  if (raw.status_code != 200 || !HasJSONContentType(raw)) return parse(std::move(raw));
  R out;
  // The body moves out before raw moves into HTTPResponse. Clearing the moved-from string makes it
  // certainly empty, because a moved-from string's contents are unspecified.
  out.Body = std::move(raw.body);
  raw.body.clear();
  out.HTTPResponse = std::move(raw);
  // Decodes from out.Body, where the text now lives. The envelope comes back without its List
  // member, whose elements went to sink.
  auto envelope = codec::FromJSONTextEach<List, Envelope>(out.Body, sink);
  // A decode failure fails the whole parse, rather than returning a response with JSON200 unset.
  if (!envelope) return Fail(std::move(envelope.error()));
  out.JSON200 = std::move(*envelope);
  return out;
}

}  // namespace

Result<GetDevicesHTTPResponse> ParseGetDevicesHTTPResponse(http::Response raw) {
  using R = GetDevicesHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(500, &R::JSON500));
}

Result<GetDevicesHTTPResponse> ParseGetDevicesHTTPResponseEach(http::Response raw,
                                                               codec::ListSink<Device>& devices) {
  return parseEach<&GetDevicesResponse::Data>(std::move(raw), devices, ParseGetDevicesHTTPResponse);
}

Result<GetDeviceHTTPResponse> ParseGetDeviceHTTPResponse(http::Response raw) {
  using R = GetDeviceHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<ExecuteDeviceCommandHTTPResponse> ParseExecuteDeviceCommandHTTPResponse(http::Response raw) {
  using R = ExecuteDeviceCommandHTTPResponse;
  // Success for this operation is 202 rather than 200.
  return ParseTypedResponse<R>(std::move(raw), On(202, &R::JSON202), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(404, &R::JSON404), On(409, &R::JSON409),
                               On(429, &R::JSON429), On(500, &R::JSON500), On(503, &R::JSON503));
}

Result<GetDeviceSettingsHTTPResponse> ParseGetDeviceSettingsHTTPResponse(http::Response raw) {
  using R = GetDeviceSettingsHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<PatchDeviceSettingsHTTPResponse> ParsePatchDeviceSettingsHTTPResponse(http::Response raw) {
  using R = PatchDeviceSettingsHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(404, &R::JSON404), On(409, &R::JSON409),
                               On(500, &R::JSON500), On(503, &R::JSON503));
}

Result<GetDeviceTelemetryHTTPResponse> ParseGetDeviceTelemetryHTTPResponse(http::Response raw) {
  using R = GetDeviceTelemetryHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<GetDeviceTelemetryHistoryHTTPResponse> ParseGetDeviceTelemetryHistoryHTTPResponse(
    http::Response raw) {
  using R = GetDeviceTelemetryHistoryHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<GetDeviceTelemetryHistoryHTTPResponse> ParseGetDeviceTelemetryHistoryHTTPResponseEach(
    http::Response raw, codec::ListSink<TelemetryPoint>& points) {
  // The shortcut needs all three: a sink that asks only for a check, status 200 and a JSON content
  // type. Anything else takes parseEach below.
  if (points.check_only && raw.status_code == 200 && HasJSONContentType(raw)) {
    // Nearly every answer passes the cheap check; the rest get the full decode, which words
    // the fault (or finds none).
    if (auto shape = QuickCheckTelemetryHistory(raw.body)) {
      // Built the way parseEach builds its result: the body is kept, the raw body is cleared, and
      // JSON200 is present but empty.
      GetDeviceTelemetryHistoryHTTPResponse out;
      out.Body = std::move(raw.body);
      raw.body.clear();
      out.HTTPResponse = std::move(raw);
      out.JSON200.emplace();
      // Calls start() once for each "data" member that held a list; with two such members, for
      // example, it is called twice.
      for (size_t i = 0; i < shape->lists; ++i) points.start();
      points.present = shape->present;
      points.canonical_at = shape->canonical_at;
      // These offsets index the checked text, which is now out.Body. Moving the string keeps its
      // bytes, so the offsets stay valid there.
      points.canonical_size = shape->canonical_size;
      return out;
    }
  }
  // Reached when the check is unsure or was not asked for; the full decode then either succeeds or
  // words the error.
  return parseEach<&GetDeviceTelemetryHistoryResponse::Data>(
      std::move(raw), points, ParseGetDeviceTelemetryHistoryHTTPResponse);
}

Result<GetEventsHTTPResponse> ParseGetEventsHTTPResponse(http::Response raw) {
  using R = GetEventsHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(400, &R::JSON400),
                               On(401, &R::JSON401), On(500, &R::JSON500));
}

Result<GetHealthHTTPResponse> ParseGetHealthHTTPResponse(http::Response raw) {
  using R = GetHealthHTTPResponse;
  // Health answers decode only for 200 and 401.
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401));
}

Result<CancelOperationHTTPResponse> ParseCancelOperationHTTPResponse(http::Response raw) {
  using R = CancelOperationHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(404, &R::JSON404), On(409, &R::JSON409), On(500, &R::JSON500));
}

Result<GetOperationHTTPResponse> ParseGetOperationHTTPResponse(http::Response raw) {
  using R = GetOperationHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<GetSettingsSchemaHTTPResponse> ParseGetSettingsSchemaHTTPResponse(http::Response raw) {
  using R = GetSettingsSchemaHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(404, &R::JSON404), On(500, &R::JSON500));
}

Result<GetTelemetrySchemaHTTPResponse> ParseGetTelemetrySchemaHTTPResponse(http::Response raw) {
  using R = GetTelemetrySchemaHTTPResponse;
  return ParseTypedResponse<R>(std::move(raw), On(200, &R::JSON200), On(401, &R::JSON401),
                               On(404, &R::JSON404), On(500, &R::JSON500));
}

}  // namespace tarn::api::device_management
