/*
 * Implements the typed client. Each WithResponse method passes its arguments unchanged to the
 * matching raw call on the held ClientInterface, then hands the outcome to parsed together with
 * that operation's parser. NewClientWithResponses builds the raw Client once and stores it behind
 * a shared pointer to const, so every copy of a ClientWithResponses uses the same raw client. The
 * two Each methods differ only in giving a caller-owned ListSink to their parser. The held pointer
 * is the only state, and no call order is required.
 */
#include "api/device_management/client_with_responses.h"

namespace tarn::api::device_management {

namespace {

// Every WithResponse method: the raw send's transport error passes through unchanged; a
// response, whatever its status, goes to the operation's parser.
template <typename Parse>
auto parsed(Result<http::Response> raw, Parse parse) -> decltype(parse(std::move(*raw))) {
  // The error is wrapped again with Fail because raw is a Result<http::Response>, while the return
  // type comes from what parse returns. Every parser must therefore return a Result type that
  // Fail's value converts to.
  if (!raw) return Fail(raw.error());
  // raw is moved into the parser and not touched again, so the parser takes over the response.
  return parse(std::move(*raw));
}

}  // namespace

Result<ClientWithResponses> NewClientWithResponses(std::string server,
                                                   const std::vector<ClientOption>& options) {
  // Server and options go straight to NewClient; if it fails, the next line returns before any
  // wrapper exists.
  auto client = NewClient(std::move(server), options);
  if (!client) return Fail(client.error());
  // The Client moves into a shared_ptr<const Client>, which converts to the held ClientInterface
  // pointer. Copies of the result share it, and only const methods can be called through it.
  return ClientWithResponses{std::make_shared<const Client>(std::move(*client))};
}

// Example: GetDevicesWithResponse(ctx, std::nullopt) sends GetDevices with no params, and
// ParseGetDevicesHTTPResponse turns whatever response arrives into a GetDevicesHTTPResponse.
Result<GetDevicesHTTPResponse> ClientWithResponses::GetDevicesWithResponse(
    const http::Context& ctx, const std::optional<GetDevicesParams>& params,
    const Editors& editors) const {
  return parsed(ClientInterface->GetDevices(ctx, params, editors), ParseGetDevicesHTTPResponse);
}

Result<GetDevicesHTTPResponse> ClientWithResponses::GetDevicesEachWithResponse(
    const http::Context& ctx, const std::optional<GetDevicesParams>& params,
    codec::ListSink<Device>& devices, const Editors& editors) const {
  // The lambda captures devices by reference, so the parser fills the caller's sink during this
  // call. The sink must stay alive until the call returns.
  return parsed(ClientInterface->GetDevices(ctx, params, editors), [&](http::Response raw) {
    return ParseGetDevicesHTTPResponseEach(std::move(raw), devices);
  });
}

Result<GetDeviceHTTPResponse> ClientWithResponses::GetDeviceWithResponse(
    const http::Context& ctx, std::string_view device_id, const Editors& editors) const {
  return parsed(ClientInterface->GetDevice(ctx, device_id, editors), ParseGetDeviceHTTPResponse);
}

Result<ExecuteDeviceCommandHTTPResponse> ClientWithResponses::ExecuteDeviceCommandWithResponse(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body,
    const Editors& editors) const {
  // The typed DeviceCommand is passed by reference to the raw call. ClientWithResponses offers
  // only this form; Client's ExecuteDeviceCommandWithBody has no typed counterpart here.
  return parsed(ClientInterface->ExecuteDeviceCommand(ctx, device_id, params, body, editors),
                ParseExecuteDeviceCommandHTTPResponse);
}

Result<GetDeviceSettingsHTTPResponse> ClientWithResponses::GetDeviceSettingsWithResponse(
    const http::Context& ctx, std::string_view device_id, const Editors& editors) const {
  return parsed(ClientInterface->GetDeviceSettings(ctx, device_id, editors),
                ParseGetDeviceSettingsHTTPResponse);
}

Result<PatchDeviceSettingsHTTPResponse>
ClientWithResponses::PatchDeviceSettingsWithBodyWithResponse(const http::Context& ctx,
                                                             std::string_view device_id,
                                                             std::string_view content_type,
                                                             std::string body,
                                                             const Editors& editors) const {
  // The body string is taken by value and moved through to the raw call, so a caller that passes
  // an rvalue avoids a copy. The result type drops "WithBody" and is
  // PatchDeviceSettingsHTTPResponse.
  return parsed(ClientInterface->PatchDeviceSettingsWithBody(ctx, device_id, content_type,
                                                             std::move(body), editors),
                ParsePatchDeviceSettingsHTTPResponse);
}

Result<GetDeviceTelemetryHTTPResponse> ClientWithResponses::GetDeviceTelemetryWithResponse(
    const http::Context& ctx, std::string_view device_id, const Editors& editors) const {
  return parsed(ClientInterface->GetDeviceTelemetry(ctx, device_id, editors),
                ParseGetDeviceTelemetryHTTPResponse);
}

Result<GetDeviceTelemetryHistoryHTTPResponse>
ClientWithResponses::GetDeviceTelemetryHistoryWithResponse(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<GetDeviceTelemetryHistoryParams>& params, const Editors& editors) const {
  return parsed(ClientInterface->GetDeviceTelemetryHistory(ctx, device_id, params, editors),
                ParseGetDeviceTelemetryHistoryHTTPResponse);
}

Result<GetDeviceTelemetryHistoryHTTPResponse>
ClientWithResponses::GetDeviceTelemetryHistoryEachWithResponse(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<GetDeviceTelemetryHistoryParams>& params,
    codec::ListSink<TelemetryPoint>& points, const Editors& editors) const {
  // This uses the same pattern as GetDevicesEachWithResponse: points is captured by reference and
  // filled by the Each parser before the call returns.
  return parsed(ClientInterface->GetDeviceTelemetryHistory(ctx, device_id, params, editors),
                [&](http::Response raw) {
                  return ParseGetDeviceTelemetryHistoryHTTPResponseEach(std::move(raw), points);
                });
}

Result<GetEventsHTTPResponse> ClientWithResponses::GetEventsWithResponse(
    const http::Context& ctx, const std::optional<GetEventsParams>& params,
    const Editors& editors) const {
  return parsed(ClientInterface->GetEvents(ctx, params, editors), ParseGetEventsHTTPResponse);
}

// Only ctx and editors reach the raw call; the health operation has no id and no params.
Result<GetHealthHTTPResponse> ClientWithResponses::GetHealthWithResponse(
    const http::Context& ctx, const Editors& editors) const {
  return parsed(ClientInterface->GetHealth(ctx, editors), ParseGetHealthHTTPResponse);
}

// These operation calls take an operation id, not a device id, and pass it through unchanged.
Result<CancelOperationHTTPResponse> ClientWithResponses::CancelOperationWithResponse(
    const http::Context& ctx, std::string_view operation_id, const Editors& editors) const {
  return parsed(ClientInterface->CancelOperation(ctx, operation_id, editors),
                ParseCancelOperationHTTPResponse);
}

Result<GetOperationHTTPResponse> ClientWithResponses::GetOperationWithResponse(
    const http::Context& ctx, std::string_view operation_id, const Editors& editors) const {
  return parsed(ClientInterface->GetOperation(ctx, operation_id, editors),
                ParseGetOperationHTTPResponse);
}

Result<GetSettingsSchemaHTTPResponse> ClientWithResponses::GetSettingsSchemaWithResponse(
    const http::Context& ctx, std::string_view schema_id, const Editors& editors) const {
  return parsed(ClientInterface->GetSettingsSchema(ctx, schema_id, editors),
                ParseGetSettingsSchemaHTTPResponse);
}

Result<GetTelemetrySchemaHTTPResponse> ClientWithResponses::GetTelemetrySchemaWithResponse(
    const http::Context& ctx, std::string_view schema_id, const Editors& editors) const {
  // The schema calls pass the schema id through unchanged, as the device calls do with device ids.
  return parsed(ClientInterface->GetTelemetrySchema(ctx, schema_id, editors),
                ParseGetTelemetrySchemaHTTPResponse);
}

}  // namespace tarn::api::device_management
