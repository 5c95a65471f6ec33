#pragma once

// Device commands (the request body) and the operations the host runs for them.

#include <optional>
#include <string>

#include "api/device_management/enums.h"
#include "api/device_management/json.h"
#include "core/rfc3339.h"

namespace tarn::api::device_management {

// An open record: Type is the command name ("power-on", "self-test"), AdditionalProperties its
// payload. On the wire the members are sorted by name; a payload entry named "type" replaces
// the command name.
struct DeviceCommand {
  std::string Type{};
  std::optional<Object> AdditionalProperties{};
};

constexpr std::string_view JSONOpenRecord(codec::Tag<DeviceCommand>) { return "DeviceCommand"; }

struct OperationError {
  ErrorCode Code{};
  std::string Message{};
  bool Retryable = false;
};

constexpr auto JSONMembers(codec::Tag<OperationError>) {
  using R = OperationError;
  return codec::Record<R>("OperationError",                         //
                          codec::Required("code", &R::Code),        //
                          codec::Required("message", &R::Message),  //
                          codec::Required("retryable", &R::Retryable));
}

struct Operation {
  std::string Command{};
  tarn::Time CreatedAt{};
  std::string DeviceId{};  // the managed device
  std::optional<OperationError> Error{};
  std::string Id{};
  std::optional<Object> Result{};
  OperationState State{};
  tarn::Time UpdatedAt{};
};

constexpr auto JSONMembers(codec::Tag<Operation>) {
  using R = Operation;
  return codec::Record<R>("Operation",                                   //
                          codec::Required("command", &R::Command),       //
                          codec::Required("created_at", &R::CreatedAt),  //
                          codec::Required("device_id", &R::DeviceId),    //
                          codec::Optional("error", &R::Error),           //
                          codec::Required("id", &R::Id),                 //
                          codec::Optional("result", &R::Result),         //
                          codec::Required("state", &R::State),           //
                          codec::Required("updated_at", &R::UpdatedAt));
}

}  // namespace tarn::api::device_management
