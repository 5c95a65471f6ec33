#pragma once

// One device as `device status` shows it: its record, its current telemetry and its settings,
// each section fetched only when the device advertises the capability.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "api/device_management/json.h"
#include "api/device_management/responses.h"
#include "cmd/device/clients.h"
#include "core/error.h"
#include "http/context.h"
#include "output/table.h"

namespace tarn::cmd::device {

// At most one of Telemetry and TelemetryErr is set, likewise for the settings; both stay empty
// when the device lacks the capability.
struct statusBundle {
  dm::Device Device{};
  std::optional<dm::DeviceTelemetry> Telemetry{};
  std::optional<Error> TelemetryErr{};  // shown in the human view only
  std::optional<dm::SettingsDocument> Settings{};
  std::optional<Error> SettingsErr{};  // shown in the human view only
};

// {"device": ..., "telemetry": ..., "settings": ...}; absent sections and errors are left out.
constexpr auto JSONMembers(api::codec::Tag<statusBundle>) {
  using R = statusBundle;
  return api::codec::Record<R>("statusBundle",                                    //
                               api::codec::Required("device", &R::Device),        //
                               api::codec::Optional("telemetry", &R::Telemetry),  //
                               api::codec::Optional("settings", &R::Settings));
}
nlohmann::ordered_json ToJSON(const statusBundle& bundle);

// The bundle of a device: its current telemetry when a capability is named "telemetry", then
// its settings when one is named "settings", one call after the other with the device's own
// id. A failed fetch is kept as the section's error and never fails the bundle.
statusBundle fetchStatusBundle(const http::Context& ctx, const dm::ClientWithResponses& client,
                               dm::Device device);

// The key-value view: identity, coloured state and detail; then a "Telemetry:" section (or its
// red error) and a "Fan settings (fan.settings.v1):" section for fan settings (or the settings'
// red error). Settings of other schemas, or fan settings that do not read as such, are left
// out. Section headings are lone lines, so each section aligns its keys on its own.
std::vector<output::Pair> statusPairs(const output::Colors& color, const statusBundle& bundle);

}  // namespace tarn::cmd::device
