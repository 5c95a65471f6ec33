/*
 * Declares the parameter records for the operations that take query or header parameters. Each
 * query record has a QueryMembers overload, found through its codec::Tag, that returns a tuple
 * pairing each wire name with the member it reads.
 */
#pragma once

// The records that carry query and header parameters. Every member is optional; an absent
// member sends nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "api/device_management/enums.h"
#include "api/query.h"
#include "core/rfc3339.h"

namespace tarn::api::device_management {

struct GetDevicesParams {
  std::optional<std::string> Kind{};
  std::optional<DeviceState> State{};
  std::optional<std::string> Capability{};
};

// The strings are the names sent on the wire: renaming a member leaves them as they are, while
// editing a string changes the request.
constexpr auto QueryMembers(codec::Tag<GetDevicesParams>) {
  using P = GetDevicesParams;
  return std::tuple{QueryParam("kind", &P::Kind), QueryParam("state", &P::State),
                    QueryParam("capability", &P::Capability)};
}

struct GetEventsParams {
  std::optional<tarn::Time> From{};
  std::optional<tarn::Time> To{};
  std::optional<std::string> Severity{};
  std::optional<int64_t> Limit{};
};

constexpr auto QueryMembers(codec::Tag<GetEventsParams>) {
  using P = GetEventsParams;
  return std::tuple{QueryParam("from", &P::From), QueryParam("to", &P::To),
                    QueryParam("severity", &P::Severity), QueryParam("limit", &P::Limit)};
}

// The wire spellings for the telemetry history order parameter.
inline constexpr std::string_view GetDeviceTelemetryHistoryParamsOrderAsc = "asc";
inline constexpr std::string_view GetDeviceTelemetryHistoryParamsOrderDesc = "desc";

struct GetDeviceTelemetryHistoryParams {
  std::optional<int64_t> Minutes{};
  std::optional<tarn::Time> From{};
  std::optional<tarn::Time> To{};
  std::optional<int64_t> Limit{};
  std::optional<GetDeviceTelemetryHistoryParamsOrder> Order{};
};

constexpr auto QueryMembers(codec::Tag<GetDeviceTelemetryHistoryParams>) {
  using P = GetDeviceTelemetryHistoryParams;
  return std::tuple{QueryParam("minutes", &P::Minutes), QueryParam("from", &P::From),
                    QueryParam("to", &P::To), QueryParam("limit", &P::Limit),
                    QueryParam("order", &P::Order)};
}

// Sent as the "Idempotency-Key" header, unchanged.
struct ExecuteDeviceCommandParams {
  // No QueryMembers overload lists it, so it never reaches the query; the execute-command builder
  // copies it into a header when it is set.
  std::optional<std::string> IdempotencyKey{};
};

}  // namespace tarn::api::device_management
