#pragma once

// Open records hold a "type" discriminator next to any number of further members:
//
//   struct DeviceDetail {
//     std::string Type;
//     std::optional<std::map<std::string, nlohmann::json>> AdditionalProperties;
//   };
//   constexpr std::string_view JSONOpenRecord(codec::Tag<DeviceDetail>) { return "DeviceDetail"; }
//
// Decoding puts "type" into Type and every other member, as a generic value, into
// AdditionalProperties, which stays absent when there is no other member. Encoding writes all
// members in ascending byte order of their names, "type" among them (always written, even
// empty); an additional member named "type" replaces it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "api/codec/codec.h"
#include "api/codec/scalars.h"

namespace tarn::api::codec {

template <typename T>
concept OpenRecord = requires(T v) {
  { JSONOpenRecord(Tag<T>{}) } -> std::convertible_to<std::string_view>;
  { v.Type } -> std::convertible_to<std::string&>;
  { v.AdditionalProperties } -> std::convertible_to<std::optional<Object>&>;
};

OrderedJson EncodeOpenRecord(const std::string& type, const std::optional<Object>& additional);
bool DecodeOpenRecord(const Json& j, std::string& type, std::optional<Object>& additional,
                      DecodeFailure& failure);
// "error marshaling '<name>': <cause>" for the member that JSON cannot hold.
Error OpenRecordEncodeError(const std::optional<Object>& additional, Error error);

template <OpenRecord T>
struct Codec<T> {
  static constexpr std::string_view kName = JSONOpenRecord(Tag<T>{});

  static OrderedJson Encode(const T& v) { return EncodeOpenRecord(v.Type, v.AdditionalProperties); }
  static bool Decode(const Json& j, T& out, DecodeFailure& failure) {
    return DecodeOpenRecord(j, out.Type, out.AdditionalProperties, failure);
  }
  static Error EncodeTextError(const T& v, Error error) {
    return OpenRecordEncodeError(v.AdditionalProperties, std::move(error));
  }
};

}  // namespace tarn::api::codec
