/*
 * Defines the typed result of each device-management operation, deriving from
 * api::HTTPResponseBase and adding one std::optional per documented status. The Parse…HTTPResponse
 * functions fill these. A success field takes the operation's envelope from responses.h, and every
 * error field takes ErrorResponse. Callers test the field of the status they expect and fall back
 * to the raw body for any undocumented status.
 */
#pragma once

// The typed response of each operation: the raw body, the raw response, and one field per
// documented status code holding the decoded body. At most one typed field is set, and only
// when the answer's content type contains "json".

#include <optional>

#include "api/client_core.h"
#include "api/device_management/responses.h"

namespace tarn::api::device_management {

using HTTPResponseBase = api::HTTPResponseBase;

// Only 401 and 500 are documented errors; a 400 or 404 leaves every typed field empty.
struct GetDevicesHTTPResponse : HTTPResponseBase {
  std::optional<GetDevicesResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetDeviceHTTPResponse : HTTPResponseBase {
  std::optional<GetDeviceResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct ExecuteDeviceCommandHTTPResponse : HTTPResponseBase {
  // The command is accepted with 202 and the Operation envelope, not with 200.
  std::optional<GetOperationResponse> JSON202{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON409{};
  // 429 is documented only here; 503 is documented here and for settings patches.
  std::optional<ErrorResponse> JSON429{};
  std::optional<ErrorResponse> JSON500{};
  std::optional<ErrorResponse> JSON503{};
};

struct GetDeviceSettingsHTTPResponse : HTTPResponseBase {
  std::optional<GetDeviceSettingsResponse> JSON200{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct PatchDeviceSettingsHTTPResponse : HTTPResponseBase {
  // A successful patch answers with the same envelope as a settings read, carrying a full
  // SettingsDocument rather than the patch.
  std::optional<GetDeviceSettingsResponse> JSON200{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON409{};
  std::optional<ErrorResponse> JSON500{};
  std::optional<ErrorResponse> JSON503{};
};

struct GetDeviceTelemetryHTTPResponse : HTTPResponseBase {
  std::optional<GetDeviceTelemetryResponse> JSON200{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetDeviceTelemetryHistoryHTTPResponse : HTTPResponseBase {
  std::optional<GetDeviceTelemetryHistoryResponse> JSON200{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetEventsHTTPResponse : HTTPResponseBase {
  // Events document a 400 but, unlike the per-device reads, no 404.
  std::optional<GetEventsResponse> JSON200{};
  std::optional<ErrorResponse> JSON400{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetHealthHTTPResponse : HTTPResponseBase {
  // Not enveloped: the health body decodes straight into BaseResponse, and 401 is its only
  // documented error.
  std::optional<BaseResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
};

struct CancelOperationHTTPResponse : HTTPResponseBase {
  std::optional<GetOperationResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  // A 409 is documented for cancelling as well as for commands and patches.
  std::optional<ErrorResponse> JSON409{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetOperationHTTPResponse : HTTPResponseBase {
  std::optional<GetOperationResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetSettingsSchemaHTTPResponse : HTTPResponseBase {
  std::optional<GetSettingsSchemaResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

struct GetTelemetrySchemaHTTPResponse : HTTPResponseBase {
  std::optional<GetTelemetrySchemaResponse> JSON200{};
  std::optional<ErrorResponse> JSON401{};
  std::optional<ErrorResponse> JSON404{};
  std::optional<ErrorResponse> JSON500{};
};

}  // namespace tarn::api::device_management
