#pragma once

// Codecs of the scalar member types: string, boolean, 64-bit integer, float32, double,
// timestamp, and the generic JSON value held inside objects and open records.

#include <cstdint>
#include <map>
#include <string>

#include "api/codec/codec.h"
#include "core/rfc3339.h"

namespace tarn::api::codec {

// Any JSON object, as a map from member name to a generic value (numbers held as doubles).
using Object = std::map<std::string, Json>;

template <>
struct Codec<std::string> {
  static OrderedJson Encode(const std::string& v) { return OrderedJson(v); }
  static void Write(encode::JSONStream& out, const std::string& v) { out.String(v); }
  static bool Decode(const Json& j, std::string& out, DecodeFailure& failure);
};

template <>
struct Codec<bool> {
  static OrderedJson Encode(bool v) { return OrderedJson(v); }
  static void Write(encode::JSONStream& out, bool v) { out.Bool(v); }
  static bool Decode(const Json& j, bool& out, DecodeFailure& failure);
};

// Exact signed 64-bit integers; a fraction, an exponent or a value outside the range is an error.
template <>
struct Codec<int64_t> {
  static OrderedJson Encode(int64_t v) { return OrderedJson(v); }
  static void Write(encode::JSONStream& out, int64_t v) { out.Int(v); }
  static bool Decode(const Json& j, int64_t& out, DecodeFailure& failure);
};

// Single precision. Written as the double read from the float's shortest text, so the JSON
// writer prints 45.3 and not the digits of the widened value.
template <>
struct Codec<float> {
  static OrderedJson Encode(float v);
  static void Write(encode::JSONStream& out, float v) { out.Float32(v); }
  static bool Decode(const Json& j, float& out, DecodeFailure& failure);
};

template <>
struct Codec<double> {
  static OrderedJson Encode(double v) { return OrderedJson(v); }
  static void Write(encode::JSONStream& out, double v) { out.Double(v); }
  static bool Decode(const Json& j, double& out, DecodeFailure& failure);
};

// RFC 3339 strings; the offset is kept both ways.
template <>
struct Codec<Time> {
  static OrderedJson Encode(const Time& v);
  static void Write(encode::JSONStream& out, const Time& v) { out.Timestamp(v); }
  static bool Decode(const Json& j, Time& out, DecodeFailure& failure);
};

// Generic values: any JSON, numbers turned into doubles on the way in.
template <>
struct Codec<Json> {
  static OrderedJson Encode(const Json& v);
  static bool Decode(const Json& j, Json& out, DecodeFailure& failure);
};

// The generic form of a parsed value: numbers become doubles, everything else is kept.
Json GenericValue(const Json& value);
// The writer's tree for a generic value.
OrderedJson ToOrderedJSON(const Json& value);

}  // namespace tarn::api::codec
