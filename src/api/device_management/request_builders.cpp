/*
 * Builds each operation's request from a server address and that operation's inputs. Operations
 * with one path parameter go through build(), which escapes the value and formats it into a path
 * template; the others go through buildPlain(). queryOf() turns an optional parameter record into
 * a query. The command pair encodes the body first, then builds the POST and attaches the
 * Idempotency-Key header. A failure in URL assembly or encoding is returned in place of a request.
 */
#include "api/device_management/request_builders.h"

#include <fmt/format.h>

#include "api/client_core.h"
#include "api/escape.h"
#include "api/query.h"

namespace tarn::api::device_management {

namespace {

// Used only for bodies this file encodes itself; the WithBody builders take whatever content type
// the caller passes.
inline constexpr std::string_view kJSONContentType = "application/json";

// The request for an operation path that holds one encoded path parameter in place of "{}".
Result<http::Request> build(std::string_view method, std::string_view server,
                            fmt::format_string<std::string> path_template,
                            std::string_view parameter, std::string_view query = {},
                            std::optional<std::string> body = std::nullopt,
                            std::string_view content_type = {}) {
  // The parameter is escaped before substitution, so a device id such as "a/b" stays one segment
  // of "/devices/{}" rather than adding a level to the path.
  auto url = OperationURL(server, fmt::format(path_template, EscapePathSegment(parameter)), query);
  // A server address that does not form a URL stops here with that error, and no request is made.
  if (!url) return Fail(url.error());
  return NewRequest(std::string(method), std::move(*url), std::move(body), content_type);
}

// For fixed paths, which have no path parameter, body or content type.
Result<http::Request> buildPlain(std::string_view method, std::string_view server,
                                 std::string_view path, std::string_view query = {}) {
  auto url = OperationURL(server, path, query);
  if (!url) return Fail(url.error());
  return NewRequest(std::string(method), std::move(*url));
}

// An absent record gives an empty query, which leaves the URL without a "?"; a present record is
// encoded in full.
template <typename P>
std::string queryOf(const std::optional<P>& params) {
  return params ? EncodeQuery(*params) : std::string();
}

}  // namespace

Result<http::Request> NewGetDevicesRequest(std::string_view server,
                                           const std::optional<GetDevicesParams>& params) {
  return buildPlain("GET", server, "/devices", queryOf(params));
}

Result<http::Request> NewGetDeviceRequest(std::string_view server, std::string_view device_id) {
  return build("GET", server, "/devices/{}", device_id);
}

Result<http::Request> NewExecuteDeviceCommandRequest(
    std::string_view server, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body) {
  auto encoded = ToJSONText(body);
  // An encoding error returns before any URL is built, so a bad server address is reported only
  // for commands that encode.
  if (!encoded) return Fail(encoded.error());
  return NewExecuteDeviceCommandRequestWithBody(server, device_id, params, kJSONContentType,
                                                std::move(*encoded));
}

Result<http::Request> NewExecuteDeviceCommandRequestWithBody(
    std::string_view server, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, std::string_view content_type,
    std::string body) {
  // This operation has no query; the optional key goes into a header rather than the URL.
  auto request =
      build("POST", server, "/devices/{}/commands", device_id, {}, std::move(body), content_type);
  // Only presence is tested, so an empty key is still set. A failed build is returned untouched.
  if (request && params && params->IdempotencyKey) {
    request->headers.Set("Idempotency-Key", *params->IdempotencyKey);
  }
  return request;
}

Result<http::Request> NewGetDeviceSettingsRequest(std::string_view server,
                                                  std::string_view device_id) {
  return build("GET", server, "/devices/{}/settings", device_id);
}

// Settings can be patched only with a body the caller has already encoded, along with its content
// type.
Result<http::Request> NewPatchDeviceSettingsRequestWithBody(std::string_view server,
                                                            std::string_view device_id,
                                                            std::string_view content_type,
                                                            std::string body) {
  return build("PATCH", server, "/devices/{}/settings", device_id, {}, std::move(body),
               content_type);
}

Result<http::Request> NewGetDeviceTelemetryRequest(std::string_view server,
                                                   std::string_view device_id) {
  return build("GET", server, "/devices/{}/telemetry", device_id);
}

Result<http::Request> NewGetDeviceTelemetryHistoryRequest(
    std::string_view server, std::string_view device_id,
    const std::optional<GetDeviceTelemetryHistoryParams>& params) {
  // The only builder here that takes both a path parameter and a query.
  return build("GET", server, "/devices/{}/telemetry/history", device_id, queryOf(params));
}

Result<http::Request> NewGetEventsRequest(std::string_view server,
                                          const std::optional<GetEventsParams>& params) {
  return buildPlain("GET", server, "/events", queryOf(params));
}

Result<http::Request> NewGetHealthRequest(std::string_view server) {
  return buildPlain("GET", server, "/health");
}

Result<http::Request> NewCancelOperationRequest(std::string_view server,
                                                std::string_view operation_id) {
  // Uses the same path as NewGetOperationRequest; only the method differs.
  return build("DELETE", server, "/operations/{}", operation_id);
}

Result<http::Request> NewGetOperationRequest(std::string_view server,
                                             std::string_view operation_id) {
  return build("GET", server, "/operations/{}", operation_id);
}

Result<http::Request> NewGetSettingsSchemaRequest(std::string_view server,
                                                  std::string_view schema_id) {
  return build("GET", server, "/settings/schemas/{}", schema_id);
}

Result<http::Request> NewGetTelemetrySchemaRequest(std::string_view server,
                                                   std::string_view schema_id) {
  return build("GET", server, "/telemetry/schemas/{}", schema_id);
}

}  // namespace tarn::api::device_management
