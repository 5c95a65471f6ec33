#pragma once

// The enumerated types of the service. They are plain strings: any value is accepted and
// passed through; the constants are the values the tool itself compares against.

#include <string>
#include <string_view>

namespace tarn::api::device_management {

using DeviceState = std::string;
inline constexpr std::string_view DeviceStateOnline = "online";
inline constexpr std::string_view DeviceStateDegraded = "degraded";
inline constexpr std::string_view DeviceStateOffline = "offline";
inline constexpr std::string_view DeviceStateFailed = "failed";

// "succeeded", "failed" and "canceled" are terminal; anything else is still in progress.
using OperationState = std::string;
inline constexpr std::string_view OperationStateSucceeded = "succeeded";
inline constexpr std::string_view OperationStateFailed = "failed";
inline constexpr std::string_view OperationStateCanceled = "canceled";
bool IsTerminalOperationState(std::string_view state);

using ErrorCode = std::string;
inline constexpr std::string_view ErrorCodeSettingsVersionConflict = "SETTINGS_VERSION_CONFLICT";
inline constexpr std::string_view ErrorCodeCapabilityNotSupported = "CAPABILITY_NOT_SUPPORTED";

using MetricKind = std::string;
using FanSettingsMode = std::string;
using NicDetailDuplex = std::string;
using CpuDetailType = std::string;
using GpuDetailType = std::string;
using NicDetailType = std::string;
using MemoryDetailType = std::string;
using BackplaneDetailType = std::string;
using GetDeviceTelemetryHistoryParamsOrder = std::string;

}  // namespace tarn::api::device_management
