/*
 * Declares the records read from the device-management service's JSON answers, each followed by a
 * constexpr JSONMembers overload, chosen by codec::Tag, that maps JSON keys to the fields they
 * fill. Required and Optional mark whether a key must appear; a std::optional field under Required
 * takes a key whose value may be null. ErrorResponse is the shape every error status decodes to,
 * and BaseResponse is the health answer. The rest are envelopes: lists are kept as optional
 * vectors, single records by value.
 */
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

// Every error field of the typed responses decodes into this record, whatever the status or
// operation.
struct ErrorResponse {
  ErrorCode Code{};
  // SETTINGS_VERSION_CONFLICT may carry "current_resource_version" (a string).
  std::optional<Object> Details{};
  std::string Message{};
  // False is only the default before decoding; "retryable" is Required, so a decoded error carries
  // the service's own value.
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
  std::optional<std::string> Message{};
};

constexpr auto JSONMembers(codec::Tag<BaseResponse>) {
  using R = BaseResponse;
  // The only member is Optional, so a health body of {} decodes to a BaseResponse with no message.
  return codec::Record<R>("BaseResponse", codec::Optional("message", &R::Message));
}

// Each envelope is an object whose member of interest is "data"; other members are ignored.

struct GetDevicesResponse {
  // Empty when "data" is null, which differs from an empty list; the Each parsers report the same
  // difference through present.
  std::optional<std::vector<Device>> Data{};
};

constexpr auto JSONMembers(codec::Tag<GetDevicesResponse>) {
  return codec::Record<GetDevicesResponse>("GetDevicesResponse",
                                           codec::Required("data", &GetDevicesResponse::Data));
}

struct GetDeviceResponse {
  // Held by value, unlike the list envelopes, so there is no empty state to test before reading
  // it.
  Device Data{};
};

constexpr auto JSONMembers(codec::Tag<GetDeviceResponse>) {
  return codec::Record<GetDeviceResponse>("GetDeviceResponse",
                                          codec::Required("data", &GetDeviceResponse::Data));
}

struct GetDeviceSettingsResponse {
  SettingsDocument Data{};
};

constexpr auto JSONMembers(codec::Tag<GetDeviceSettingsResponse>) {
  return codec::Record<GetDeviceSettingsResponse>(
      "GetDeviceSettingsResponse", codec::Required("data", &GetDeviceSettingsResponse::Data));
}

struct GetDeviceTelemetryResponse {
  DeviceTelemetry Data{};
};

constexpr auto JSONMembers(codec::Tag<GetDeviceTelemetryResponse>) {
  return codec::Record<GetDeviceTelemetryResponse>(
      "GetDeviceTelemetryResponse", codec::Required("data", &GetDeviceTelemetryResponse::Data));
}

struct GetDeviceTelemetryHistoryResponse {
  // History can be long; ParseGetDeviceTelemetryHistoryHTTPResponseEach streams the points instead
  // and leaves this absent.
  std::optional<std::vector<TelemetryPoint>> Data{};
};

constexpr auto JSONMembers(codec::Tag<GetDeviceTelemetryHistoryResponse>) {
  return codec::Record<GetDeviceTelemetryHistoryResponse>(
      "GetDeviceTelemetryHistoryResponse",
      codec::Required("data", &GetDeviceTelemetryHistoryResponse::Data));
}

struct GetEventsResponse {
  std::optional<std::vector<EventRecord>> Data{};
};

constexpr auto JSONMembers(codec::Tag<GetEventsResponse>) {
  return codec::Record<GetEventsResponse>("GetEventsResponse",
                                          codec::Required("data", &GetEventsResponse::Data));
}

struct GetOperationResponse {
  Operation Data{};
};

constexpr auto JSONMembers(codec::Tag<GetOperationResponse>) {
  return codec::Record<GetOperationResponse>("GetOperationResponse",
                                             codec::Required("data", &GetOperationResponse::Data));
}

struct GetSettingsSchemaResponse {
  SettingsSchema Data{};
};

constexpr auto JSONMembers(codec::Tag<GetSettingsSchemaResponse>) {
  return codec::Record<GetSettingsSchemaResponse>(
      "GetSettingsSchemaResponse", codec::Required("data", &GetSettingsSchemaResponse::Data));
}

struct GetTelemetrySchemaResponse {
  TelemetrySchema Data{};
};

constexpr auto JSONMembers(codec::Tag<GetTelemetrySchemaResponse>) {
  return codec::Record<GetTelemetrySchemaResponse>(
      "GetTelemetrySchemaResponse", codec::Required("data", &GetTelemetrySchemaResponse::Data));
}

}  // namespace tarn::api::device_management
