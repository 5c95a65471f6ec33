/*
 * Decodes a JSON document into the codec's record types through a family of recursive Read
 * overloads. ReadDocument starts iterating the padded buffer and hands the root to ReadValue.
 * ReadValue passes over null and otherwise picks an overload by target type: scalars, strings,
 * times, generic Json, optional, vector and map containers, then records. Described records go
 * through the codec's member tuple; open records split "type" from every other key. Every step
 * returns the first simdjson error at once, which leaves the target partly filled.
 */
#pragma once

// The wire records read with simdjson's On-Demand API, from the same member descriptions as the
// codec, for comparing decoders in decode_bench only (tarn itself uses the codec's reader).
// It makes the same type checks (strict integers, float32 range, RFC 3339, generic numbers as
// doubles) but reports only an error code, without a path.

#include <simdjson.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/codec/json_codec.h"
#include "core/flat_map.h"

namespace tarn::bench_simdjson {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using Json = api::codec::Json;

// These are declared ahead because the templates below call one another for nested types. Element
// types such as std::vector live in other namespaces, so argument-dependent lookup at
// instantiation would not find overloads that are declared later in this one.
template <typename T>
error_code Read(od::value v, T& out);
template <typename T>
error_code Read(od::value v, std::optional<T>& out);
template <typename T>
error_code Read(od::value v, std::vector<T>& out);
template <typename V>
error_code Read(od::value v, std::map<std::string, V>& out);
template <typename V>
error_code Read(od::value v, FlatMap<V>& out);

// The view points into the parser's buffer, which the next document reuses, so the characters are
// copied into out.
inline error_code Read(od::value v, std::string& out) {
  std::string_view s;
  if (auto e = v.get_string().get(s)) return e;
  out.assign(s);
  return simdjson::SUCCESS;
}

inline error_code Read(od::value v, bool& out) { return v.get_bool().get(out); }

// Only signed_integer passes, so 3.0, 1e2 or an integer beyond int64 range is refused as
// INCORRECT_TYPE rather than converted.
inline error_code Read(od::value v, int64_t& out) {
  od::number_type type;
  if (auto e = v.get_number_type().get(type)) return e;
  if (type != od::number_type::signed_integer) return simdjson::INCORRECT_TYPE;
  return v.get_int64().get(out);
}

inline error_code Read(od::value v, double& out) { return v.get_double().get(out); }

inline error_code Read(od::value v, float& out) {
  double d;
  if (auto e = v.get_double().get(d)) return e;
  // The comparison is negated so that anything not strictly inside the bound, including NaN, is
  // reported as out of range instead of being cast.
  if (!(std::fabs(d) < 0x1.ffffffp127)) return simdjson::NUMBER_OUT_OF_RANGE;
  out = static_cast<float>(d);
  return simdjson::SUCCESS;
}

// Any string ParseRFC3339 rejects becomes INCORRECT_TYPE, so the code does not say what was wrong
// with the time.
inline error_code Read(od::value v, Time& out) {
  std::string_view s;
  if (auto e = v.get_string().get(s)) return e;
  auto t = ParseRFC3339(s);
  if (!t) return simdjson::INCORRECT_TYPE;
  out = *t;
  return simdjson::SUCCESS;
}

// Builds a schema-less tree, so every number becomes a double and integers above 2^53 lose
// precision. A repeated object key keeps its last value because out[key] is overwritten.
inline error_code Read(od::value v, Json& out) {
  od::json_type type;
  if (auto e = v.type().get(type)) return e;
  switch (type) {
    case od::json_type::object: {
      out = Json::object();
      od::object object;
      if (auto e = v.get_object().get(object)) return e;
      for (auto field : object) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return e;
        if (auto e = Read(field.value(), out[std::string(key)])) return e;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      out = Json::array();
      od::array array;
      if (auto e = v.get_array().get(array)) return e;
      for (auto item : array) {
        od::value element;
        if (auto e = item.get(element)) return e;
        if (auto e = Read(element, out.emplace_back())) return e;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      double d;
      if (auto e = v.get_double().get(d)) return e;
      out = d;
      return simdjson::SUCCESS;
    }
    case od::json_type::string: {
      std::string_view s;
      if (auto e = v.get_string().get(s)) return e;
      out = std::string(s);
      return simdjson::SUCCESS;
    }
    case od::json_type::boolean: {
      bool b;
      if (auto e = v.get_bool().get(b)) return e;
      out = b;
      return simdjson::SUCCESS;
    }
    case od::json_type::null:
      out = nullptr;
      return simdjson::SUCCESS;
  }
  return simdjson::INCORRECT_TYPE;
}

// Null succeeds and leaves out as it was, so a member the caller reset to {} stays empty, and a
// null array element stays default-constructed.
template <typename T>
error_code ReadValue(od::value v, T& out) {
  if (v.is_null()) return simdjson::SUCCESS;
  return Read(v, out);
}

// Records reset the member to {} first and ReadValue filters null, so null yields nullopt; any
// other value is read into a fresh default T.
template <typename T>
error_code Read(od::value v, std::optional<T>& out) {
  return Read(v, out.emplace());
}

template <typename T>
error_code Read(od::value v, std::vector<T>& out) {
  od::array array;
  if (auto e = v.get_array().get(array)) return e;
  // The vector is cleared only once the value is known to be an array, so a type error keeps the
  // old elements.
  out.clear();
  for (auto item : array) {
    od::value element;
    if (auto e = item.get(element)) return e;
    if (auto e = ReadValue(element, out.emplace_back())) return e;
  }
  return simdjson::SUCCESS;
}

template <typename V>
error_code Read(od::value v, std::map<std::string, V>& out) {
  od::object object;
  if (auto e = v.get_object().get(object)) return e;
  for (auto field : object) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return e;
    // The map is not cleared, so keys from earlier contents remain. An existing slot is reused and
    // then reset, so a duplicated key ends with its last value.
    auto& slot = out.try_emplace(out.end(), std::string(key))->second;
    slot = V{};
    if (auto e = ReadValue(field.value(), slot)) return e;
  }
  return simdjson::SUCCESS;
}

template <typename V>
error_code Read(od::value v, FlatMap<V>& out) {
  od::object object;
  if (auto e = v.get_object().get(object)) return e;
  // Unlike the std::map overload, this one starts empty; a repeated key still finds its slot, so
  // the last occurrence wins.
  out.clear();
  for (auto field : object) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return e;
    auto& slot = out.try_emplace(std::string(key)).first->second;
    slot = V{};
    if (auto e = ReadValue(field.value(), slot)) return e;
  }
  return simdjson::SUCCESS;
}

// Members missing from the object keep whatever out already held, so the caller chooses the
// starting state.
template <api::codec::DescribedRecord T>
error_code ReadRecord(od::value v, T& out) {
  od::object object;
  if (auto e = v.get_object().get(object)) return e;
  for (auto field : object) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return e;
    error_code result = simdjson::SUCCESS;
    bool known = false;
    // This folds over the codec's members: the first member whose name equals the key is reset and
    // read, and known blocks any later match. A key no member names leaves result at SUCCESS, so
    // unknown fields are skipped.
    std::apply(
        [&](const auto&... m) {
          ((!known && m.name == key
                ? (known = true, out.*m.field = {}, result = ReadValue(field.value(), out.*m.field))
                : result),
           ...);
        },
        api::codec::Codec<T>::kMembers.members);
    if (result) return result;
  }
  return simdjson::SUCCESS;
}

// The "type" key goes to Type; every other key, null included, is stored as Json in
// AdditionalProperties, which is created on the first such key.
template <api::codec::OpenRecord T>
error_code ReadOpen(od::value v, T& out) {
  od::object object;
  if (auto e = v.get_object().get(object)) return e;
  for (auto field : object) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return e;
    if (key == "type") {
      out.Type.clear();
      if (auto e = ReadValue(field.value(), out.Type)) return e;
      continue;
    }
    if (!out.AdditionalProperties) out.AdditionalProperties.emplace();
    if (auto e = Read(field.value(), (*out.AdditionalProperties)[std::string(key)])) return e;
  }
  return simdjson::SUCCESS;
}

// Anything that is not an open record goes to ReadRecord, whose DescribedRecord constraint stops
// other types at compile time.
template <typename T>
error_code Read(od::value v, T& out) {
  if constexpr (api::codec::OpenRecord<T>) {
    return ReadOpen(v, out);
  } else {
    return ReadRecord(v, out);
  }
}

// Decodes a whole document; text must have simdjson::SIMDJSON_PADDING readable bytes after it.
template <typename T>
error_code ReadDocument(od::parser& parser, const std::string& text, size_t capacity, T& out) {
  od::document doc;
  if (auto e = parser.iterate(text.data(), text.size(), capacity).get(doc)) return e;
  od::value root;
  if (auto e = doc.get_value().get(root)) return e;
  // A null root succeeds and leaves out untouched.
  if (auto e = ReadValue(root, out)) return e;
  // Past the last value the document has no current location.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS ? simdjson::SUCCESS
                                                                   : simdjson::TRAILING_CONTENT;
}

}  // namespace tarn::bench_simdjson
