#pragma once

// The raw client of the device-management service: builds each operation's request, runs the
// request editors and sends it with the doer. It knows nothing of profiles, tokens or ports;
// those live in the transports handed in as the doer and in the editors.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client_core.h"
#include "api/device_management/operation.h"
#include "api/device_management/params.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::api::device_management {

using RequestEditorFn = api::RequestEditorFn;
using HttpRequestDoer = api::HttpRequestDoer;
using Editors = std::vector<RequestEditorFn>;

// The thirteen raw operations; each returns the raw response or the error that stopped it.
// Editors given to a call run after the client's own editors.
class ClientInterface {
 public:
  virtual ~ClientInterface() = default;

  virtual Result<http::Response> GetDevices(const http::Context& ctx,
                                            const std::optional<GetDevicesParams>& params,
                                            const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetDevice(const http::Context& ctx, std::string_view device_id,
                                           const Editors& editors = {}) const = 0;
  virtual Result<http::Response> ExecuteDeviceCommand(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body,
      const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetDeviceSettings(const http::Context& ctx,
                                                   std::string_view device_id,
                                                   const Editors& editors = {}) const = 0;
  virtual Result<http::Response> PatchDeviceSettingsWithBody(const http::Context& ctx,
                                                             std::string_view device_id,
                                                             std::string_view content_type,
                                                             std::string body,
                                                             const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetDeviceTelemetry(const http::Context& ctx,
                                                    std::string_view device_id,
                                                    const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetDeviceTelemetryHistory(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<GetDeviceTelemetryHistoryParams>& params,
      const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetEvents(const http::Context& ctx,
                                           const std::optional<GetEventsParams>& params,
                                           const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetHealth(const http::Context& ctx,
                                           const Editors& editors = {}) const = 0;
  virtual Result<http::Response> CancelOperation(const http::Context& ctx,
                                                 std::string_view operation_id,
                                                 const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetOperation(const http::Context& ctx,
                                              std::string_view operation_id,
                                              const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetSettingsSchema(const http::Context& ctx,
                                                   std::string_view schema_id,
                                                   const Editors& editors = {}) const = 0;
  virtual Result<http::Response> GetTelemetrySchema(const http::Context& ctx,
                                                    std::string_view schema_id,
                                                    const Editors& editors = {}) const = 0;
};

// Created by NewClient; does not change afterwards, so calls may run from several tasks at once
// as far as the doer and the editors allow.
struct Client : ClientInterface {
  std::string Server{};                           // ends in "/"
  HttpRequestDoer Client{};                       // sends every request
  std::vector<RequestEditorFn> RequestEditors{};  // run on every request, in order

  Result<http::Response> GetDevices(const http::Context& ctx,
                                    const std::optional<GetDevicesParams>& params,
                                    const Editors& editors = {}) const override;
  Result<http::Response> GetDevice(const http::Context& ctx, std::string_view device_id,
                                   const Editors& editors = {}) const override;
  Result<http::Response> ExecuteDeviceCommand(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body,
      const Editors& editors = {}) const override;
  Result<http::Response> ExecuteDeviceCommandWithBody(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<ExecuteDeviceCommandParams>& params, std::string_view content_type,
      std::string body, const Editors& editors = {}) const;
  Result<http::Response> GetDeviceSettings(const http::Context& ctx, std::string_view device_id,
                                           const Editors& editors = {}) const override;
  Result<http::Response> PatchDeviceSettingsWithBody(const http::Context& ctx,
                                                     std::string_view device_id,
                                                     std::string_view content_type,
                                                     std::string body,
                                                     const Editors& editors = {}) const override;
  Result<http::Response> GetDeviceTelemetry(const http::Context& ctx, std::string_view device_id,
                                            const Editors& editors = {}) const override;
  Result<http::Response> GetDeviceTelemetryHistory(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<GetDeviceTelemetryHistoryParams>& params,
      const Editors& editors = {}) const override;
  Result<http::Response> GetEvents(const http::Context& ctx,
                                   const std::optional<GetEventsParams>& params,
                                   const Editors& editors = {}) const override;
  Result<http::Response> GetHealth(const http::Context& ctx,
                                   const Editors& editors = {}) const override;
  Result<http::Response> CancelOperation(const http::Context& ctx, std::string_view operation_id,
                                         const Editors& editors = {}) const override;
  Result<http::Response> GetOperation(const http::Context& ctx, std::string_view operation_id,
                                      const Editors& editors = {}) const override;
  Result<http::Response> GetSettingsSchema(const http::Context& ctx, std::string_view schema_id,
                                           const Editors& editors = {}) const override;
  Result<http::Response> GetTelemetrySchema(const http::Context& ctx, std::string_view schema_id,
                                            const Editors& editors = {}) const override;

 private:
  Result<http::Response> send(const http::Context& ctx, Result<http::Request> request,
                              const Editors& editors) const;
};

// A creation option; options apply in the order given and the first failure ends creation.
using ClientOption = std::function<Result<void>(Client&)>;

// Sets the doer (any transport stack, or an HTTP client's transport).
ClientOption WithHTTPClient(HttpRequestDoer doer);
ClientOption WithHTTPClient(http::ClientPtr client);
// Appends an editor that runs on every request (for example one that sets "Authorization").
ClientOption WithRequestEditorFn(RequestEditorFn editor);

// The server address gets a trailing "/"; without WithHTTPClient the doer is the HTTP module's
// shared default client.
Result<Client> NewClient(std::string server, const std::vector<ClientOption>& options = {});

}  // namespace tarn::api::device_management
