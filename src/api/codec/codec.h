#pragma once

// The JSON codec of the wire records. Every encodable type T has a Codec<T> with
//   static nlohmann::ordered_json Encode(const T&);
//   static bool Decode(const nlohmann::json&, T&, DecodeFailure&);   // never sees null
// and most also have
//   static void Write(encode::JSONStream&, const T&);   // the text of Encode, without the tree
// Scalars, lists, maps and optionals are provided here and in scalars.h; records describe their
// members once (record.h) and the open records declare themselves (open_record.h). The free
// functions at the bottom are the API the rest of the program uses. Text is decoded without a
// tree by the streaming reader (reader.h, read_ops.h), which keeps the same rules.

#include <concepts>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/codec/decode_failure.h"
#include "core/error.h"
#include "core/flat_map.h"
#include "encode/json_stream.h"

namespace tarn::api::codec {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Selects a type in the ADL-found description functions (JSONMembers, JSONOpenRecord).
template <typename T>
struct Tag {};

template <typename T>
struct Codec;

template <typename T>
concept Encodable = requires(const T& v) {
  { Codec<T>::Encode(v) } -> std::same_as<OrderedJson>;
};

template <typename T>
concept Decodable = requires(const Json& j, T& v, DecodeFailure& f) {
  { Codec<T>::Decode(j, v, f) } -> std::same_as<bool>;
};

// Writes the JSON form of a value: through Codec<T>::Write where the type has one, otherwise as
// the tree Codec<T>::Encode gives.
template <Encodable T>
void WriteValue(encode::JSONStream& out, const T& value) {
  if constexpr (requires { Codec<T>::Write(out, value); }) {
    Codec<T>::Write(out, value);
  } else {
    out.Tree(Codec<T>::Encode(value));
  }
}

// Decodes one value into out. A null value leaves out untouched, so a missing or null member
// keeps its zero value (and an optional stays absent).
template <Decodable T>
bool DecodeValue(const Json& j, T& out, DecodeFailure& failure) {
  if (j.is_null()) return true;
  return Codec<T>::Decode(j, out, failure);
}

// The record name that prefixes decoding errors ("Device"), empty for other types.
template <typename T>
constexpr std::string_view RootName() {
  if constexpr (requires { Codec<T>::kName; }) {
    return Codec<T>::kName;
  } else {
    return {};
  }
}

// std::optional<T>: absent is written as null (record members leave it out instead).
template <typename T>
struct Codec<std::optional<T>> {
  static OrderedJson Encode(const std::optional<T>& v) {
    return v ? Codec<T>::Encode(*v) : OrderedJson(nullptr);
  }
  static void Write(encode::JSONStream& out, const std::optional<T>& v) {
    if (v) {
      WriteValue(out, *v);
    } else {
      out.Null();
    }
  }
  static bool Decode(const Json& j, std::optional<T>& out, DecodeFailure& failure) {
    out.emplace();
    return DecodeValue(j, *out, failure);
  }
};

template <typename T>
struct Codec<std::vector<T>> {
  static OrderedJson Encode(const std::vector<T>& v) {
    OrderedJson out = OrderedJson::array();
    auto& items = out.get_ref<OrderedJson::array_t&>();
    items.reserve(v.size());
    for (const auto& item : v) items.push_back(Codec<T>::Encode(item));
    return out;
  }
  static void Write(encode::JSONStream& out, const std::vector<T>& v) {
    out.BeginArray();
    for (const auto& item : v) WriteValue(out, item);
    out.EndArray();
  }
  static bool Decode(const Json& j, std::vector<T>& out, DecodeFailure& failure) {
    if (!j.is_array()) {
      failure.TypeMismatch("array", j);
      return false;
    }
    const auto& items = j.get_ref<const Json::array_t&>();
    out.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (!DecodeValue(items[i], out[i], failure)) {
        failure.AddIndex(i);
        return false;
      }
    }
    return true;
  }
};

// Maps with string keys: std::map and tarn::FlatMap, both walked in ascending byte order of their
// keys, which is the order they are written in.
template <typename M>
concept StringMap = std::same_as<M, std::map<std::string, typename M::mapped_type>> ||
    std::same_as<M, FlatMap<typename M::mapped_type>>;

template <StringMap M>
struct Codec<M> {
  using V = typename M::mapped_type;
  static OrderedJson Encode(const M& v) {
    OrderedJson out = OrderedJson::object();
    auto& members = out.get_ref<OrderedJson::object_t&>();
    members.reserve(v.size());
    for (const auto& [key, value] : v) members.emplace_back(key, Codec<V>::Encode(value));
    return out;
  }
  static void Write(encode::JSONStream& out, const M& v) {
    out.BeginObject();
    for (const auto& [key, value] : v) {
      out.Key(key);
      WriteValue(out, value);
    }
    out.EndObject();
  }
  static bool Decode(const Json& j, M& out, DecodeFailure& failure) {
    if (!j.is_object()) {
      failure.TypeMismatch("object", j);
      return false;
    }
    for (const auto& [key, value] : j.get_ref<const Json::object_t&>()) {
      // The tree's members come in ascending order without duplicates: each one is appended.
      V* slot = nullptr;
      if constexpr (std::same_as<M, FlatMap<V>>) {
        slot = &out.insert_or_assign(key, V{})->second;
      } else {
        slot = &out.emplace_hint(out.end(), key, V{})->second;
      }
      if (!DecodeValue(value, *slot, failure)) {
        failure.AddKey(key);
        return false;
      }
    }
    return true;
  }
};

// ---- The API ----------------------------------------------------------------------------

// The JSON form of a value, members in declared order, ready for encode::WriteJSON.
template <Encodable T>
OrderedJson ToJSON(const T& value) {
  return Codec<T>::Encode(value);
}

// Decodes a parsed document strictly: a value of the wrong type anywhere rejects the whole
// document. Missing and null members keep their zero values; unknown members are ignored.
template <Decodable T>
Result<T> FromJSON(const Json& document) {
  T out{};
  DecodeFailure failure;
  if (!DecodeValue(document, out, failure)) return Fail(failure.ToError(RootName<T>()));
  return out;
}

// Parses JSON text into the generic tree (integers kept as integers), with the nesting limit of
// the streaming reader; the error reads "json: parse error at line 1, ...". FromJSONText, which
// decodes text straight into a record, is in read_ops.h.
Result<Json> ParseJSONText(std::string_view text);

// Writes a value to out: the text that writing ToJSON(value) gives, without the tree.
template <Encodable T>
void StreamJSON(encode::JSONStream& out, const T& value) {
  WriteValue(out, value);
}

template <Encodable T>
Result<std::string> ToJSONText(const T& value, int indent = 0) {
  encode::JSONStream out(indent);
  StreamJSON(out, value);
  auto text = out.Take();
  if (!text) {
    // Types whose encoding errors have their own wording (the open records) say so.
    if constexpr (requires { Codec<T>::EncodeTextError(value, text.error()); }) {
      return Fail(Codec<T>::EncodeTextError(value, text.error()));
    }
    return Fail(text.error());
  }
  return text;
}

}  // namespace tarn::api::codec
