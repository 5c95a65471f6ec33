/*
 * Declares the Device record and its parts, each with a JSONMembers table, except DeviceDetail,
 * which is declared through JSONOpenRecord instead. Device has two Required members typed
 * std::optional, capabilities and relations. The field comments mark each one as written as null
 * when absent rather than left out, so a missing list and an empty list stay distinct in code.
 */
#pragma once

// A managed hardware device: its capabilities, relations and kind-specific detail.

#include <optional>
#include <string>
#include <vector>

#include "api/device_management/enums.h"
#include "api/device_management/json.h"

namespace tarn::api::device_management {

// Name is the only required member; Commands and Schema may be missing.
struct CapabilityDescriptor {
  std::optional<std::vector<std::string>> Commands{};
  std::string Name{};
  std::optional<std::string> Schema{};
};

constexpr auto JSONMembers(codec::Tag<CapabilityDescriptor>) {
  using R = CapabilityDescriptor;
  return codec::Record<R>("CapabilityDescriptor",                     //
                          codec::Optional("commands", &R::Commands),  //
                          codec::Required("name", &R::Name),          //
                          codec::Optional("schema", &R::Schema));
}

struct DeviceRelation {
  std::string Target{};
  std::string Type{};
};

constexpr auto JSONMembers(codec::Tag<DeviceRelation>) {
  using R = DeviceRelation;
  return codec::Record<R>("DeviceRelation",                       //
                          codec::Required("target", &R::Target),  //
                          codec::Required("type", &R::Type));
}

// Kind-specific description, an open record: Type selects the variant (detail_variants.h) and
// every other member is kept in AdditionalProperties (absent when there is none).
struct DeviceDetail {
  std::string Type{};
  std::optional<Object> AdditionalProperties{};
};

// Giving DeviceDetail a JSONOpenRecord instead of JSONMembers is what makes it an open record. The
// returned string is its record name.
constexpr std::string_view JSONOpenRecord(codec::Tag<DeviceDetail>) { return "DeviceDetail"; }

struct Device {
  std::optional<std::vector<CapabilityDescriptor>> Capabilities{};  // absent: written as null
  std::optional<DeviceDetail> Detail{};
  std::string Id{};
  std::string Kind{};
  std::optional<std::string> Name{};
  std::optional<std::vector<DeviceRelation>> Relations{};  // absent: written as null
  DeviceState State{};
};

constexpr auto JSONMembers(codec::Tag<Device>) {
  using R = Device;
  // Capabilities and relations are Required even though their fields are std::optional, which
  // pairs with the absent-as-null rule on those fields.
  return codec::Record<R>("Device",                                           //
                          codec::Required("capabilities", &R::Capabilities),  //
                          codec::Optional("detail", &R::Detail),              //
                          codec::Required("id", &R::Id),                      //
                          codec::Required("kind", &R::Kind),                  //
                          codec::Optional("name", &R::Name),                  //
                          codec::Required("relations", &R::Relations),        //
                          codec::Required("state", &R::State));
}

}  // namespace tarn::api::device_management
