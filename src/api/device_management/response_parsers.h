#pragma once

// Turns a raw response into the operation's typed response. A listed status with a JSON
// content type is decoded (a decoding error is returned instead of a response); any other
// status or content type gives a response with no typed field and no error.

#include "api/codec/read_ops.h"
#include "api/device_management/typed_responses.h"
#include "http/transport.h"

namespace tarn::api::device_management {

Result<GetDevicesHTTPResponse> ParseGetDevicesHTTPResponse(http::Response raw);
// The same, with the devices of a 200 JSON answer handed one by one to devices instead of held
// (JSON200 is set with Data absent; devices.present says whether the answer held a list).
Result<GetDevicesHTTPResponse> ParseGetDevicesHTTPResponseEach(http::Response raw,
                                                               codec::ListSink<Device>& devices);
Result<GetDeviceHTTPResponse> ParseGetDeviceHTTPResponse(http::Response raw);
Result<ExecuteDeviceCommandHTTPResponse> ParseExecuteDeviceCommandHTTPResponse(http::Response raw);
Result<GetDeviceSettingsHTTPResponse> ParseGetDeviceSettingsHTTPResponse(http::Response raw);
Result<PatchDeviceSettingsHTTPResponse> ParsePatchDeviceSettingsHTTPResponse(http::Response raw);
Result<GetDeviceTelemetryHTTPResponse> ParseGetDeviceTelemetryHTTPResponse(http::Response raw);
Result<GetDeviceTelemetryHistoryHTTPResponse> ParseGetDeviceTelemetryHistoryHTTPResponse(
    http::Response raw);
// The same, for a history too long to hold: the points of a 200 JSON answer go one by one to
// points, with the same checks and errors, and JSON200 is set with Data absent
// (points.present says whether the answer held a list). With points.check_only, an answer that
// QuickCheckTelemetryHistory finds to decode is not decoded: start() runs for each list, each()
// never.
Result<GetDeviceTelemetryHistoryHTTPResponse> ParseGetDeviceTelemetryHistoryHTTPResponseEach(
    http::Response raw, codec::ListSink<TelemetryPoint>& points);
Result<GetEventsHTTPResponse> ParseGetEventsHTTPResponse(http::Response raw);
Result<GetHealthHTTPResponse> ParseGetHealthHTTPResponse(http::Response raw);
Result<CancelOperationHTTPResponse> ParseCancelOperationHTTPResponse(http::Response raw);
Result<GetOperationHTTPResponse> ParseGetOperationHTTPResponse(http::Response raw);
Result<GetSettingsSchemaHTTPResponse> ParseGetSettingsSchemaHTTPResponse(http::Response raw);
Result<GetTelemetrySchemaHTTPResponse> ParseGetTelemetrySchemaHTTPResponse(http::Response raw);

}  // namespace tarn::api::device_management
