#pragma once

// The typed client the device commands use: each <Operation>WithResponse sends the operation
// through the held ClientInterface and parses the answer. A transport error (or a failing
// editor or request builder) is returned unchanged; otherwise the typed response, or the error
// of decoding a documented JSON answer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/client.h"
#include "api/device_management/response_parsers.h"
#include "api/device_management/typed_responses.h"

namespace tarn::api::device_management {

struct ClientWithResponses {
  std::shared_ptr<const device_management::ClientInterface> ClientInterface{};

  Result<GetDevicesHTTPResponse> GetDevicesWithResponse(
      const http::Context& ctx, const std::optional<GetDevicesParams>& params,
      const Editors& editors = {}) const;
  // GetDevicesWithResponse with the devices handed one by one to devices
  // (ParseGetDevicesHTTPResponseEach).
  Result<GetDevicesHTTPResponse> GetDevicesEachWithResponse(
      const http::Context& ctx, const std::optional<GetDevicesParams>& params,
      codec::ListSink<Device>& devices, const Editors& editors = {}) const;
  Result<GetDeviceHTTPResponse> GetDeviceWithResponse(const http::Context& ctx,
                                                      std::string_view device_id,
                                                      const Editors& editors = {}) const;
  Result<ExecuteDeviceCommandHTTPResponse> ExecuteDeviceCommandWithResponse(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body,
      const Editors& editors = {}) const;
  Result<GetDeviceSettingsHTTPResponse> GetDeviceSettingsWithResponse(
      const http::Context& ctx, std::string_view device_id, const Editors& editors = {}) const;
  Result<PatchDeviceSettingsHTTPResponse> PatchDeviceSettingsWithBodyWithResponse(
      const http::Context& ctx, std::string_view device_id, std::string_view content_type,
      std::string body, const Editors& editors = {}) const;
  Result<GetDeviceTelemetryHTTPResponse> GetDeviceTelemetryWithResponse(
      const http::Context& ctx, std::string_view device_id, const Editors& editors = {}) const;
  Result<GetDeviceTelemetryHistoryHTTPResponse> GetDeviceTelemetryHistoryWithResponse(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<GetDeviceTelemetryHistoryParams>& params,
      const Editors& editors = {}) const;
  // GetDeviceTelemetryHistoryWithResponse with the points handed one by one to points
  // (ParseGetDeviceTelemetryHistoryHTTPResponseEach).
  Result<GetDeviceTelemetryHistoryHTTPResponse> GetDeviceTelemetryHistoryEachWithResponse(
      const http::Context& ctx, std::string_view device_id,
      const std::optional<GetDeviceTelemetryHistoryParams>& params,
      codec::ListSink<TelemetryPoint>& points, const Editors& editors = {}) const;
  Result<GetEventsHTTPResponse> GetEventsWithResponse(const http::Context& ctx,
                                                      const std::optional<GetEventsParams>& params,
                                                      const Editors& editors = {}) const;
  Result<GetHealthHTTPResponse> GetHealthWithResponse(const http::Context& ctx,
                                                      const Editors& editors = {}) const;
  Result<CancelOperationHTTPResponse> CancelOperationWithResponse(
      const http::Context& ctx, std::string_view operation_id, const Editors& editors = {}) const;
  Result<GetOperationHTTPResponse> GetOperationWithResponse(const http::Context& ctx,
                                                            std::string_view operation_id,
                                                            const Editors& editors = {}) const;
  Result<GetSettingsSchemaHTTPResponse> GetSettingsSchemaWithResponse(
      const http::Context& ctx, std::string_view schema_id, const Editors& editors = {}) const;
  Result<GetTelemetrySchemaHTTPResponse> GetTelemetrySchemaWithResponse(
      const http::Context& ctx, std::string_view schema_id, const Editors& editors = {}) const;
};

// NewClient wrapped in a ClientWithResponses; a creation error is returned unchanged.
Result<ClientWithResponses> NewClientWithResponses(std::string server,
                                                   const std::vector<ClientOption>& options = {});

}  // namespace tarn::api::device_management
