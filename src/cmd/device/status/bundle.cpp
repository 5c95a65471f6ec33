/*
 * Fetches a device's optional telemetry and settings sections and flattens the result into
 * key-value pairs for the human view. fetchStatusBundle picks which sections to request from the
 * device's advertised capabilities and stores each fetch's value or error in the bundle.
 * statusPairs then emits the identity pairs followed by the telemetry and settings sections, where
 * a stored error replaces the section's body.
 */
#include "cmd/device/status/bundle.h"

#include <algorithm>

#include "cmd/device/views/device.h"
#include "cmd/device/views/settings.h"
#include "cmd/device/views/telemetry.h"
#include "core/strings.h"
#include "output/color.h"

namespace tarn::cmd::device {

namespace {

bool advertises(const dm::Device& device, std::string_view capability) {
  // A device with no capability list advertises nothing, so neither section is fetched for it.
  if (!device.Capabilities) return false;
  return std::ranges::any_of(*device.Capabilities, [&](const dm::CapabilityDescriptor& c) {
    return c.Name == capability;
  });
}

void heading(std::vector<output::Pair>& pairs, std::string text) {
  // Headings and error lines are pushed as lone-line pairs that carry text without a key.
  pairs.emplace_back(output::kLoneLine, std::move(text));
}

void sectionError(const output::Colors& color, std::vector<output::Pair>& pairs,
                  std::string_view title, const Error& err) {
  heading(pairs, color.Bold(title));
  heading(pairs, color.Red("error: ") + err.message());
}

void telemetrySection(const output::Colors& color, std::vector<output::Pair>& pairs,
                      const statusBundle& bundle) {
  // A recorded error takes the place of the whole section, so no metrics are shown alongside it.
  if (bundle.TelemetryErr) return sectionError(color, pairs, "Telemetry:", *bundle.TelemetryErr);
  // Having neither telemetry nor an error means the capability was not advertised, and the section
  // is omitted.
  if (!bundle.Telemetry) return;
  heading(pairs, color.Bold("Telemetry:"));
  const dm::DeviceTelemetry& telemetry = *bundle.Telemetry;
  if (telemetry.Metrics) {
    for (const auto& [name, value] : *telemetry.Metrics) {
      pairs.emplace_back(name, telemetryValueString(color, name, value));
    }
  }
  // Invalid metric names are joined into one line, e.g. "temp, rpm"; an empty list adds nothing.
  if (telemetry.InvalidMetrics && !telemetry.InvalidMetrics->empty()) {
    pairs.emplace_back("invalid", Join(*telemetry.InvalidMetrics, ", "));
  }
}

void settingsSection(const output::Colors& color, std::vector<output::Pair>& pairs,
                     const statusBundle& bundle) {
  if (bundle.SettingsErr) return sectionError(color, pairs, "Settings:", *bundle.SettingsErr);
  if (!bundle.Settings || bundle.Settings->Schema != dm::FanSettingsSchemaID ||
      !bundle.Settings->Values) {
    return;
  }
  auto fan = dm::ConvertJSON<dm::FanSettings>(*bundle.Settings->Values);
  // A failed conversion drops the section instead of failing the status.
  if (!fan) return;
  heading(pairs, color.Bold("Fan settings (fan.settings.v1):"));
  pairs.emplace_back("Resource version", bundle.Settings->ResourceVersion);
  auto fan_pairs = fanSettingsPairs(color, *fan);
  pairs.insert(pairs.end(), std::make_move_iterator(fan_pairs.begin()),
               std::make_move_iterator(fan_pairs.end()));
}

}  // namespace

nlohmann::ordered_json ToJSON(const statusBundle& bundle) { return api::codec::ToJSON(bundle); }

statusBundle fetchStatusBundle(const http::Context& ctx, const dm::ClientWithResponses& client,
                               dm::Device device) {
  statusBundle bundle{.Device = std::move(device)};
  // id refers into bundle.Device, which stays in place until the bundle is returned, so the
  // reference is valid for both fetches.
  const std::string& id = bundle.Device.Id;
  if (advertises(bundle.Device, "telemetry")) {
    auto telemetry = FromResponse(client.GetDeviceTelemetryWithResponse(ctx, id),
                                  &dm::GetDeviceTelemetryHTTPResponse::JSON200,
                                  &dm::GetDeviceTelemetryResponse::Data);
    // Exactly one of Telemetry and TelemetryErr is set once the capability is advertised. The
    // settings fetch runs whatever this outcome was.
    if (telemetry) {
      bundle.Telemetry = std::move(*telemetry);
    } else {
      bundle.TelemetryErr = std::move(telemetry.error());
    }
  }
  if (advertises(bundle.Device, "settings")) {
    auto settings = FromResponse(client.GetDeviceSettingsWithResponse(ctx, id),
                                 &dm::GetDeviceSettingsHTTPResponse::JSON200,
                                 &dm::GetDeviceSettingsResponse::Data);
    if (settings) {
      bundle.Settings = std::move(*settings);
    } else {
      bundle.SettingsErr = std::move(settings.error());
    }
  }
  return bundle;
}

std::vector<output::Pair> statusPairs(const output::Colors& color, const statusBundle& bundle) {
  const dm::Device& device = bundle.Device;
  // Identity pairs come first, then detail, then telemetry, then settings; this is the row order
  // of the human view.
  std::vector<output::Pair> pairs = {{"ID", device.Id},
                                     {"Kind", device.Kind},
                                     {"Name", deref(device.Name)},
                                     {"State", colorDeviceState(color, device.State)}};
  auto detail = detailPairs(device.Detail);
  pairs.insert(pairs.end(), std::make_move_iterator(detail.begin()),
               std::make_move_iterator(detail.end()));
  telemetrySection(color, pairs, bundle);
  settingsSection(color, pairs, bundle);
  return pairs;
}

}  // namespace tarn::cmd::device
