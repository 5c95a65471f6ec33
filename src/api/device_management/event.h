#pragma once

// Archived events.

#include <map>
#include <optional>
#include <string>

#include "api/device_management/json.h"
#include "core/rfc3339.h"

namespace tarn::api::device_management {

// The property that carries an event's severity ("alert", "warning", "info").
inline constexpr std::string_view EventSeverityProperty = "event:severity";

struct EventRecord {
  std::string Name{};
  std::optional<std::map<std::string, std::string>> Properties{};  // values must be strings
  tarn::Time Time{};
};

constexpr auto JSONMembers(codec::Tag<EventRecord>) {
  using R = EventRecord;
  return codec::Record<R>("EventRecord",                                  //
                          codec::Required("name", &R::Name),              //
                          codec::Optional("properties", &R::Properties),  //
                          codec::Required("time", &R::Time));
}

}  // namespace tarn::api::device_management
