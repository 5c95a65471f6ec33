#pragma once

// Records describe their members once, next to the struct, and this generic codec does the rest:
//
//   constexpr auto JSONMembers(codec::Tag<DeviceRelation>) {
//     return codec::Record<DeviceRelation>("DeviceRelation",
//                                          codec::Required("target", &DeviceRelation::Target),
//                                          codec::Required("type", &DeviceRelation::Type));
//   }
//
// JSONMembers is found by argument-dependent lookup in the record's namespace. Members are
// written in the listed order. A required member is always written (an absent list as null); an
// optional member (a std::optional field) is left out when absent and written when present,
// even when empty.

#include <optional>
#include <string_view>
#include <tuple>

#include "api/codec/codec.h"
#include "api/codec/scalars.h"

namespace tarn::api::codec {

template <typename R, typename M>
struct Member {
  std::string_view name;
  M R::*field;
  bool required;
};

template <typename R, typename M>
constexpr Member<R, M> Required(std::string_view name, M R::*field) {
  return {name, field, true};
}

template <typename R, typename M>
constexpr Member<R, std::optional<M>> Optional(std::string_view name, std::optional<M> R::*field) {
  return {name, field, false};
}

template <typename R, typename... Ms>
struct Members {
  std::string_view record_name;
  std::tuple<Member<R, Ms>...> members;
};

template <typename R, typename... Ms>
constexpr Members<R, Ms...> Record(std::string_view record_name, Member<R, Ms>... members) {
  return {record_name, {members...}};
}

template <typename T>
concept DescribedRecord = requires {
  JSONMembers(Tag<T>{});
};

template <DescribedRecord T>
struct Codec<T> {
  static constexpr auto kMembers = JSONMembers(Tag<T>{});
  static constexpr std::string_view kName = kMembers.record_name;

  static OrderedJson Encode(const T& v) {
    OrderedJson out = OrderedJson::object();
    auto& object = out.get_ref<OrderedJson::object_t&>();
    object.reserve(std::tuple_size_v<decltype(kMembers.members)>);
    std::apply([&](const auto&... m) { (encodeMember(object, v, m), ...); }, kMembers.members);
    return out;
  }

  static void Write(encode::JSONStream& out, const T& v) {
    out.BeginObject();
    std::apply([&](const auto&... m) { (writeMember(out, v, m), ...); }, kMembers.members);
    out.EndObject();
  }

  static bool Decode(const Json& j, T& out, DecodeFailure& failure) {
    if (!j.is_object()) {
      failure.TypeMismatch("object", j);
      return false;
    }
    const auto& object = j.get_ref<const Json::object_t&>();
    return std::apply(
        [&](const auto&... m) { return (decodeMember(object, out, m, failure) && ...); },
        kMembers.members);
  }

 private:
  template <typename M>
  static void encodeMember(OrderedJson::object_t& object, const T& v, const Member<T, M>& m) {
    const M& value = v.*m.field;
    if constexpr (requires { value.has_value(); }) {
      if (!m.required && !value.has_value()) return;
    }
    object.emplace_back(std::string(m.name), Codec<M>::Encode(value));
  }

  template <typename M>
  static void writeMember(encode::JSONStream& out, const T& v, const Member<T, M>& m) {
    const M& value = v.*m.field;
    if constexpr (requires { value.has_value(); }) {
      if (!m.required && !value.has_value()) return;
    }
    out.Key(m.name);
    WriteValue(out, value);
  }

  template <typename M>
  static bool decodeMember(const Json::object_t& object, T& out, const Member<T, M>& m,
                           DecodeFailure& failure) {
    auto it = object.find(m.name);
    if (it == object.end()) return true;
    if (!DecodeValue(it->second, out.*m.field, failure)) {
      failure.AddMember(m.name);
      return false;
    }
    return true;
  }
};

}  // namespace tarn::api::codec
