#pragma once

// Builds each operation's request without sending it: path parameter encoded as one path
// segment, query from the parameter record (sorted, form-encoded; no "?" when empty), body and
// "Content-Type" for the two operations that carry one. The server address must parse as an
// absolute URL; otherwise the error is returned.

#include <optional>
#include <string>
#include <string_view>

#include "api/device_management/operation.h"
#include "api/device_management/params.h"
#include "core/error.h"
#include "http/transport.h"

namespace tarn::api::device_management {

Result<http::Request> NewGetDevicesRequest(std::string_view server,
                                           const std::optional<GetDevicesParams>& params);
Result<http::Request> NewGetDeviceRequest(std::string_view server, std::string_view device_id);
// Encodes the command first, so the request carries a known body; an encoding error is returned.
Result<http::Request> NewExecuteDeviceCommandRequest(
    std::string_view server, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, const DeviceCommand& body);
Result<http::Request> NewExecuteDeviceCommandRequestWithBody(
    std::string_view server, std::string_view device_id,
    const std::optional<ExecuteDeviceCommandParams>& params, std::string_view content_type,
    std::string body);
Result<http::Request> NewGetDeviceSettingsRequest(std::string_view server,
                                                  std::string_view device_id);
Result<http::Request> NewPatchDeviceSettingsRequestWithBody(std::string_view server,
                                                            std::string_view device_id,
                                                            std::string_view content_type,
                                                            std::string body);
Result<http::Request> NewGetDeviceTelemetryRequest(std::string_view server,
                                                   std::string_view device_id);
Result<http::Request> NewGetDeviceTelemetryHistoryRequest(
    std::string_view server, std::string_view device_id,
    const std::optional<GetDeviceTelemetryHistoryParams>& params);
Result<http::Request> NewGetEventsRequest(std::string_view server,
                                          const std::optional<GetEventsParams>& params);
Result<http::Request> NewGetHealthRequest(std::string_view server);
Result<http::Request> NewCancelOperationRequest(std::string_view server,
                                                std::string_view operation_id);
Result<http::Request> NewGetOperationRequest(std::string_view server,
                                             std::string_view operation_id);
Result<http::Request> NewGetSettingsSchemaRequest(std::string_view server,
                                                  std::string_view schema_id);
Result<http::Request> NewGetTelemetrySchemaRequest(std::string_view server,
                                                   std::string_view schema_id);

}  // namespace tarn::api::device_management
