/*
 * Binds the device-management API to the shared generic client machinery. The option factories and
 * NewClient instantiate the generic templates for device_management::Client. Each endpoint method
 * builds its request with the matching New...Request builder from the client's Server base and
 * hands it to send. send passes the client's transport, its stored request editors and the
 * per-call editors to SendRequest.
 */
#include "api/device_management/client.h"

#include "api/device_management/request_builders.h"

namespace tarn::api::device_management {

// The doer performs the HTTP exchange for every request the client sends.
ClientOption WithHTTPClient(HttpRequestDoer doer) {
  return WithHTTPClientOf<device_management::Client>(std::move(doer));
}

// A null client pointer yields an empty HttpRequestDoer rather than being dereferenced.
ClientOption WithHTTPClient(http::ClientPtr client) {
  return WithHTTPClient(client ? client->transport : HttpRequestDoer());
}

// Editors added this way are kept on the client as RequestEditors, and send applies them to each
// request.
ClientOption WithRequestEditorFn(RequestEditorFn editor) {
  return WithRequestEditorFnOf<device_management::Client>(std::move(editor));
}

// Options are applied through the generic constructor, and its Result carries any failure from
// them or from the server string.
Result<Client> NewClient(std::string server, const std::vector<ClientOption>& options) {
  return NewClientOf<device_management::Client>(std::move(server), options);
}

// The request arrives as a Result, so a builder's failure is handed to SendRequest rather than
// checked here. Every endpoint below goes through this single path.
Result<http::Response> Client::send(const http::Context& ctx, Result<http::Request> request,
                                    const Editors& editors) const {
  return SendRequest(Client, RequestEditors, editors, ctx, std::move(request));
}

// A missing params means the request is built without the optional query values.
Result<http::Response> Client::GetDevices(const http::Context& ctx,
                                          const std::optional<GetDevicesParams>& params,
                                          const Editors& editors) const {
  return send(ctx, NewGetDevicesRequest(Server, params), editors);
}

Result<http::Response> Client::GetDevice(const http::Context& ctx, std::string_view device_id,
                                         const Editors& editors) const {
  return send(ctx, NewGetDeviceRequest(Server, device_id), editors);
}

// The typed DeviceCommand is given to the builder, which produces the body. The WithBody form
// below takes raw bytes and their content type instead.
Result<http::Response> Client::ExecuteDeviceCommand(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body,
    const Editors& editors) const {
  return send(ctx, NewExecuteDeviceCommandRequest(Server, device_id, params, body), editors);
}

// The body is moved into the request, and content_type is passed on as given.
Result<http::Response> Client::ExecuteDeviceCommandWithBody(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, std::string_view content_type,
    std::string body, const Editors& editors) const {
  return send(ctx,
              NewExecuteDeviceCommandRequestWithBody(Server, device_id, params, content_type,
                                                     std::move(body)),
              editors);
}

Result<http::Response> Client::GetDeviceSettings(const http::Context& ctx,
                                                 std::string_view device_id,
                                                 const Editors& editors) const {
  return send(ctx, NewGetDeviceSettingsRequest(Server, device_id), editors);
}

// There is no typed body form for this settings patch, only raw bytes with a caller-chosen content
// type.
Result<http::Response> Client::PatchDeviceSettingsWithBody(const http::Context& ctx,
                                                           std::string_view device_id,
                                                           std::string_view content_type,
                                                           std::string body,
                                                           const Editors& editors) const {
  return send(
      ctx, NewPatchDeviceSettingsRequestWithBody(Server, device_id, content_type, std::move(body)),
      editors);
}

Result<http::Response> Client::GetDeviceTelemetry(const http::Context& ctx,
                                                  std::string_view device_id,
                                                  const Editors& editors) const {
  return send(ctx, NewGetDeviceTelemetryRequest(Server, device_id), editors);
}

// device_id selects the device, while params optionally narrows the history query.
Result<http::Response> Client::GetDeviceTelemetryHistory(
    const http::Context& ctx, std::string_view device_id,
    const std::optional<GetDeviceTelemetryHistoryParams>& params, const Editors& editors) const {
  return send(ctx, NewGetDeviceTelemetryHistoryRequest(Server, device_id, params), editors);
}

Result<http::Response> Client::GetEvents(const http::Context& ctx,
                                         const std::optional<GetEventsParams>& params,
                                         const Editors& editors) const {
  return send(ctx, NewGetEventsRequest(Server, params), editors);
}

// Needs only the server base, since the request takes no path or query arguments.
Result<http::Response> Client::GetHealth(const http::Context& ctx, const Editors& editors) const {
  return send(ctx, NewGetHealthRequest(Server), editors);
}

// The operation is named only by operation_id, and the outcome is read from the returned response.
Result<http::Response> Client::CancelOperation(const http::Context& ctx,
                                               std::string_view operation_id,
                                               const Editors& editors) const {
  return send(ctx, NewCancelOperationRequest(Server, operation_id), editors);
}

Result<http::Response> Client::GetOperation(const http::Context& ctx, std::string_view operation_id,
                                            const Editors& editors) const {
  return send(ctx, NewGetOperationRequest(Server, operation_id), editors);
}

// Schema lookups take their id as a path argument, in the same way as the device calls.
Result<http::Response> Client::GetSettingsSchema(const http::Context& ctx,
                                                 std::string_view schema_id,
                                                 const Editors& editors) const {
  return send(ctx, NewGetSettingsSchemaRequest(Server, schema_id), editors);
}

Result<http::Response> Client::GetTelemetrySchema(const http::Context& ctx,
                                                  std::string_view schema_id,
                                                  const Editors& editors) const {
  return send(ctx, NewGetTelemetrySchemaRequest(Server, schema_id), editors);
}

}  // namespace tarn::api::device_management
