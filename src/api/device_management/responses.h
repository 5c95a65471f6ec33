#pragma once

// The service's error record, the health answer and the "data" envelopes of every other
// successful answer.

#include <optional>
#include <string>
#include <vector>

#include "api/device_management/device.h"
#include "api/device_management/enums.h"
#include "api/device_management/event.h"
#include "api/device_management/json.h"
#include "api/device_management/operation.h"
#include "api/device_management/settings.h"
#include "api/device_management/telemetry.h"

namespace tarn::api::device_management {

struct ErrorResponse {
  ErrorCode Code;
  std::optional<Object> Details;  // SETTINGS_VERSION_CONFLICT may carry "current_resource_version"
  std::string Message;
  bool Retryable = false;
};

constexpr auto JSONMembers(codec::Tag<ErrorResponse>) {
  using R = ErrorResponse;
  return codec::Record<R>("ErrorResponse",                          //
                          codec::Required("code", &R::Code),        //
                          codec::Optional("details", &R::Details),  //
                          codec::Required("message", &R::Message),  //
                          codec::Required("retryable", &R::Retryable));
}

// The body of a successful health answer (not enveloped).
struct BaseResponse {
  std::optional<std::string> Message;
};

constexpr auto JSONMembers(codec::Tag<BaseResponse>) {
  using R = BaseResponse;
  return codec::Record<R>("BaseResponse", codec::Optional("message", &R::Message));
}

// Each envelope is an object whose member of interest is "data"; other members are ignored.
#define TARN_DATA_ENVELOPE(Envelope, Payload)                                      \
  struct Envelope {                                                                \
    Payload Data;                                                                  \
  };                                                                               \
  constexpr auto JSONMembers(codec::Tag<Envelope>) {                               \
    return codec::Record<Envelope>(#Envelope, codec::Required("data", &Envelope::Data)); \
  }

TARN_DATA_ENVELOPE(GetDevicesResponse, std::optional<std::vector<Device>>)
TARN_DATA_ENVELOPE(GetDeviceResponse, Device)
TARN_DATA_ENVELOPE(GetDeviceSettingsResponse, SettingsDocument)
TARN_DATA_ENVELOPE(GetDeviceTelemetryResponse, DeviceTelemetry)
TARN_DATA_ENVELOPE(GetDeviceTelemetryHistoryResponse, std::optional<std::vector<TelemetryPoint>>)
TARN_DATA_ENVELOPE(GetEventsResponse, std::optional<std::vector<EventRecord>>)
TARN_DATA_ENVELOPE(GetOperationResponse, Operation)
TARN_DATA_ENVELOPE(GetSettingsSchemaResponse, SettingsSchema)
TARN_DATA_ENVELOPE(GetTelemetrySchemaResponse, TelemetrySchema)

#undef TARN_DATA_ENVELOPE

}  // namespace tarn::api::device_management
