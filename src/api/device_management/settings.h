/*
 * Declares the settings records exchanged with the device-management service and their JSON key
 * maps. A device's settings arrive as a SettingsDocument whose Values stay an untyped Object, and
 * a SettingsSchema describes such values under its Id. For the fan schema the values convert to
 * FanSettings, whose CurveSet holds lists of CurvePoint. Changes go back as a
 * SettingsPatchDocument carrying the version they were based on.
 */
#pragma once

// Declarative settings: the document, the patch body, the schema and the typed fan settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/device_management/enums.h"
#include "api/device_management/json.h"

namespace tarn::api::device_management {

// The settings schema whose values read as FanSettings.
inline constexpr std::string_view FanSettingsSchemaID = "fan.settings.v1";

struct SettingsDocument {
  std::string ResourceVersion{};  // quoted by a patch for optimistic concurrency
  std::string Schema{};
  // Untyped because its shape depends on Schema; ConvertJSON turns it into a typed record such as
  // FanSettings.
  std::optional<Object> Values{};
};

constexpr auto JSONMembers(codec::Tag<SettingsDocument>) {
  using R = SettingsDocument;
  return codec::Record<R>("SettingsDocument",                                        //
                          codec::Required("resource_version", &R::ResourceVersion),  //
                          codec::Required("schema", &R::Schema),                     //
                          codec::Required("values", &R::Values));
}

// The body of a settings patch; Values is a JSON merge patch of the settings values.
struct SettingsPatchDocument {
  // Copy it from the SettingsDocument being changed; a SETTINGS_VERSION_CONFLICT error's details
  // may name the current version.
  std::string ResourceVersion{};
  std::string Schema{};
  // Under merge-patch rules a member set to null removes that setting, and an absent member leaves
  // it unchanged.
  std::optional<Object> Values{};
};

constexpr auto JSONMembers(codec::Tag<SettingsPatchDocument>) {
  using R = SettingsPatchDocument;
  return codec::Record<R>("SettingsPatchDocument",                                   //
                          codec::Required("resource_version", &R::ResourceVersion),  //
                          codec::Required("schema", &R::Schema),                     //
                          codec::Required("values", &R::Values));
}

struct SettingsSchema {
  std::optional<std::string> Description{};
  std::string Id{};
  std::optional<Object> ValuesSchema{};  // a JSON-Schema-like description of the values
};

constexpr auto JSONMembers(codec::Tag<SettingsSchema>) {
  using R = SettingsSchema;
  return codec::Record<R>("SettingsSchema",                                 //
                          codec::Optional("description", &R::Description),  //
                          codec::Required("id", &R::Id),                    //
                          codec::Required("values_schema", &R::ValuesSchema));
}

struct CurvePoint {
  // Both are plain 64-bit integers; this record imposes no range and no order of points within a
  // curve.
  int64_t Percent = 0;
  int64_t TemperatureC = 0;
};

constexpr auto JSONMembers(codec::Tag<CurvePoint>) {
  using R = CurvePoint;
  return codec::Record<R>("CurvePoint",                             //
                          codec::Required("percent", &R::Percent),  //
                          codec::Required("temperature_c", &R::TemperatureC));
}

struct CurveSet {
  // All three curves are Required keys, yet each may be null and then stays an empty optional.
  std::optional<std::vector<CurvePoint>> Board{};
  std::optional<std::vector<CurvePoint>> Hdd{};
  std::optional<std::vector<CurvePoint>> Nvme{};
};

constexpr auto JSONMembers(codec::Tag<CurveSet>) {
  using R = CurveSet;
  return codec::Record<R>("CurveSet",                           //
                          codec::Required("board", &R::Board),  //
                          codec::Required("hdd", &R::Hdd),      //
                          codec::Required("nvme", &R::Nvme));
}

// The typed reading of the values of a "fan.settings.v1" document:
//   auto fan = ConvertJSON<FanSettings>(*document.Values);
struct FanSettings {
  // All nine keys are Required, so the zero defaults below describe an unconverted record, not a
  // missing key.
  CurveSet Curves{};
  int64_t Deadband = 0;
  int64_t DownCount = 0;
  int64_t IntervalSecs = 0;
  int64_t Lookahead = 0;
  int64_t MinPercent = 0;
  // Decoded through FanSettingsMode's own mapping in enums.h.
  FanSettingsMode Mode{};
  int64_t Percent = 0;
  int64_t RampDown = 0;
};

constexpr auto JSONMembers(codec::Tag<FanSettings>) {
  using R = FanSettings;
  return codec::Record<R>("FanSettings",                                       //
                          codec::Required("curves", &R::Curves),               //
                          codec::Required("deadband", &R::Deadband),           //
                          codec::Required("down_count", &R::DownCount),        //
                          codec::Required("interval_secs", &R::IntervalSecs),  //
                          codec::Required("lookahead", &R::Lookahead),         //
                          codec::Required("min_percent", &R::MinPercent),      //
                          codec::Required("mode", &R::Mode),                   //
                          codec::Required("percent", &R::Percent),             //
                          codec::Required("ramp_down", &R::RampDown));
}

}  // namespace tarn::api::device_management
