/*
 * Decodes and encodes the scalar member types between the parsed JSON tree and the writer's
 * ordered tree. Each Decode checks the stored JSON kind first and, on a mismatch or a value out of
 * range, records a message in the DecodeFailure and returns false with out untouched. Encode
 * builds an OrderedJson node. Generic values pass through GenericValue on the way in, which turns
 * every integer into a double, and through ToOrderedJSON on the way out.
 */
#include "api/codec/scalars.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "encode/json_writer.h"

namespace tarn::api::codec {

bool Codec<std::string>::Decode(const Json& j, std::string& out, DecodeFailure& failure) {
  if (!j.is_string()) {
    failure.TypeMismatch("string", j);
    return false;
  }
  // The string is copied out of the tree by reference, with no conversion step in between.
  out = j.get_ref<const std::string&>();
  return true;
}

bool Codec<bool>::Decode(const Json& j, bool& out, DecodeFailure& failure) {
  if (!j.is_boolean()) {
    failure.TypeMismatch("boolean", j);
    return false;
  }
  out = j.get<bool>();
  return true;
}

bool Codec<int64_t>::Decode(const Json& j, int64_t& out, DecodeFailure& failure) {
  // nlohmann's get<int64_t>() would truncate 1.5 and wrap 2^63, so look at the stored kind.
  switch (j.type()) {
    // The parser keeps negative integers in this kind, and every such value fits int64_t as it is.
    case Json::value_t::number_integer:
      out = j.get<int64_t>();
      return true;
    case Json::value_t::number_unsigned: {
      auto u = j.get<uint64_t>();
      // Non-negative literals arrive unsigned, so 9223372036854775807 is accepted and
      // 9223372036854775808 is rejected here.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        failure.Set(DescribeJSONValue(j) + " is out of range for a 64-bit integer");
        return false;
      }
      out = static_cast<int64_t>(u);
      return true;
    }
    case Json::value_t::number_float: {
      // The parser stores integers that overflow 64 bits as floats too.
      double d = j.get<double>();
      // 2^63 is the first magnitude int64_t cannot hold. So 1e19 is reported as out of range,
      // while 1.5 or 1e3 get the fraction message, since any float kind is refused.
      if (std::fabs(d) >= 0x1p63) {
        failure.Set(DescribeJSONValue(j) + " is out of range for a 64-bit integer");
      } else {
        failure.Set(DescribeJSONValue(j) + " is not an integer (it has a fraction or exponent)");
      }
      return false;
    }
    default:
      failure.TypeMismatch("integer", j);
      return false;
  }
}

OrderedJson Codec<float>::Encode(float v) {
  // NaN and infinity skip the text round trip and go to the writer as a double.
  if (!std::isfinite(v)) return OrderedJson(static_cast<double>(v));  // the writer rejects it
  char buf[32];
  // to_chars on a float gives its shortest text, such as "45.3" for 45.3f. Reading that text back
  // as a double gives 45.3, not the widened 45.29999923706055.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  double shortest = 0;
  std::from_chars(buf, end, shortest);
  return OrderedJson(shortest);
}

bool Codec<float>::Decode(const Json& j, float& out, DecodeFailure& failure) {
  if (!j.is_number()) {
    failure.TypeMismatch("number", j);
    return false;
  }
  double d = j.get<double>();
  // Values from FLT_MAX up to half an ulp above it still round to FLT_MAX; beyond is overflow.
  constexpr double kLimit = 0x1.ffffffp127;
  // Written negated so that a NaN, which fails every comparison, is also rejected.
  if (!(std::fabs(d) < kLimit)) {
    failure.Set(DescribeJSONValue(j) + " is out of range for float32");
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

bool Codec<double>::Decode(const Json& j, double& out, DecodeFailure& failure) {
  if (!j.is_number()) {
    failure.TypeMismatch("number", j);
    return false;
  }
  out = j.get<double>();
  return true;
}

OrderedJson Codec<Time>::Encode(const Time& v) { return OrderedJson(FormatRFC3339(v)); }

bool Codec<Time>::Decode(const Json& j, Time& out, DecodeFailure& failure) {
  if (!j.is_string()) {
    failure.TypeMismatch("RFC 3339 timestamp string", j);
    return false;
  }
  // The parse result carries either a Time or an error text, which becomes the failure message
  // unchanged.
  auto t = ParseRFC3339(j.get_ref<const std::string&>());
  if (!t) {
    failure.Set(t.error());
    return false;
  }
  out = *t;
  return true;
}

namespace {

// Works in place and recursively, so nesting depth sets the recursion depth. Strings, booleans,
// null and values already float are left as they are.
void makeGeneric(Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      v = v.get<double>();
      break;
    case Json::value_t::array:
      for (auto& item : v) makeGeneric(item);
      break;
    case Json::value_t::object:
      for (auto& [key, item] : v.items()) makeGeneric(item);
      break;
    default:
      break;
  }
}

}  // namespace

Json GenericValue(const Json& value) {
  Json out = value;
  makeGeneric(out);
  return out;
}

OrderedJson ToOrderedJSON(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      OrderedJson out = OrderedJson::object();
      auto& members = out.get_ref<OrderedJson::object_t&>();
      members.reserve(value.size());
      // Members are appended in the source map's iteration order, and the slots reserved above
      // avoid growth during the loop.
      for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
        members.emplace_back(key, ToOrderedJSON(item));
      }
      return out;
    }
    case Json::value_t::array: {
      OrderedJson out = OrderedJson::array();
      auto& items = out.get_ref<OrderedJson::array_t&>();
      items.reserve(value.size());
      for (const auto& item : value) items.push_back(ToOrderedJSON(item));
      return out;
    }
    case Json::value_t::string:
      return OrderedJson(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return OrderedJson(value.get<bool>());
    case Json::value_t::number_integer:
      return OrderedJson(value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return OrderedJson(value.get<uint64_t>());
    case Json::value_t::number_float:
      return OrderedJson(value.get<double>());
    default:
      // Null, and any kind not listed above, becomes JSON null.
      return OrderedJson(nullptr);
  }
}

OrderedJson Codec<Json>::Encode(const Json& v) { return ToOrderedJSON(v); }

// Any JSON is a valid generic value, so this never fails and never touches the failure.
bool Codec<Json>::Decode(const Json& j, Json& out, DecodeFailure&) {
  out = GenericValue(j);
  return true;
}

}  // namespace tarn::api::codec
