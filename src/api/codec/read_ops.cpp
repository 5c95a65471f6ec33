/*
 * Implements the scalar readers and container callbacks that the streaming reader reaches through
 * ValueOps, Frame and Slot. Each scalar reader checks the Scalar's kind, writes through an untyped
 * target of the type its ops name, and words a DecodeFailure on mismatch. Generic and raw readers
 * build Json values in place, and tree readers build one owned by the frame. Open-record readers
 * send "type" to a string reader with its own error wording, and every other member into a generic
 * map.
 */
#include "api/codec/read_ops.h"

#include <cmath>
#include <limits>

namespace tarn::api::codec {

namespace {

// Always returns false, so callers can return it directly; the message reads "expected <kind>, got
// <description>".
bool mismatch(DecodeFailure& failure, std::string_view expected, const Scalar& value) {
  failure.Set("expected " + std::string(expected) + ", got " + value.Describe());
  return false;
}

}  // namespace

bool ReadString(void* target, const Scalar& value, DecodeFailure& failure) {
  if (value.kind != Scalar::Kind::String) return mismatch(failure, "string", value);
  *static_cast<std::string*>(target) = *value.string;
  return true;
}

bool ReadBool(void* target, const Scalar& value, DecodeFailure& failure) {
  if (value.kind != Scalar::Kind::Boolean) return mismatch(failure, "boolean", value);
  *static_cast<bool*>(target) = value.boolean;
  return true;
}

bool ReadInt64(void* target, const Scalar& value, DecodeFailure& failure) {
  auto& out = *static_cast<int64_t*>(target);
  switch (value.kind) {
    case Scalar::Kind::Integer:
      out = value.integer;
      return true;
    case Scalar::Kind::Unsigned:
      // Unsigned values above 9223372036854775807 are refused; for example, 9223372036854775808
      // fails here instead of wrapping.
      if (value.unsigned_integer > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        failure.Set(value.Describe() + " is out of range for a 64-bit integer");
        return false;
      }
      out = static_cast<int64_t>(value.unsigned_integer);
      return true;
    case Scalar::Kind::Float:
      // The parser reports integers that overflow 64 bits as floats too.
      if (std::fabs(value.floating) >= 0x1p63) {
        failure.Set(value.Describe() + " is out of range for a 64-bit integer");
      } else {
        failure.Set(value.Describe() + " is not an integer (it has a fraction or exponent)");
      }
      return false;
    default:
      return mismatch(failure, "integer", value);
  }
}

bool ReadFloat32(void* target, const Scalar& value, DecodeFailure& failure) {
  if (!value.IsNumber()) return mismatch(failure, "number", value);
  double d = value.AsDouble();
  // Values from FLT_MAX up to half an ulp above it still round to FLT_MAX; beyond is overflow.
  constexpr double kLimit = 0x1.ffffffp127;
  // The negated compare also refuses NaN; for example, 3.5e38 is above the limit of about
  // 3.4028236e38 and fails.
  if (!(std::fabs(d) < kLimit)) {
    failure.Set(value.Describe() + " is out of range for float32");
    return false;
  }
  *static_cast<float*>(target) = static_cast<float>(d);
  return true;
}

bool ReadDouble(void* target, const Scalar& value, DecodeFailure& failure) {
  if (!value.IsNumber()) return mismatch(failure, "number", value);
  *static_cast<double*>(target) = value.AsDouble();
  return true;
}

bool ReadTime(void* target, const Scalar& value, DecodeFailure& failure) {
  if (value.kind != Scalar::Kind::String) {
    return mismatch(failure, "RFC 3339 timestamp string", value);
  }
  auto t = ParseRFC3339(*value.string);
  if (!t) {
    failure.Set(t.error());
    return false;
  }
  *static_cast<Time*>(target) = *t;
  return true;
}

// ---- Generic values ------------------------------------------------------------------------

Json RawScalar(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::Boolean:
      return value.boolean;
    case Scalar::Kind::Integer:
      return value.integer;
    case Scalar::Kind::Unsigned:
      return value.unsigned_integer;
    case Scalar::Kind::Float:
      return value.floating;
    case Scalar::Kind::String:
      return *value.string;
  }
  // Reached only for a kind the switch does not list; it becomes null.
  return nullptr;
}

namespace {

Slot member(Frame& frame, std::string& key, const ValueOps& ops) {
  auto& object = static_cast<Json*>(frame.target)->get_ref<Json::object_t&>();
  // insert_or_assign makes a repeated key overwrite the earlier value, so the last occurrence
  // wins; the key's storage is moved out of the caller's string.
  auto [it, inserted] = object.insert_or_assign(std::move(key), nullptr);
  return {&ops, &it->second};
}

Slot element(Frame& frame, const ValueOps& ops) {
  auto& array = static_cast<Json*>(frame.target)->get_ref<Json::array_t&>();
  // The new element starts as null and is filled through the returned slot.
  return {&ops, &array.emplace_back()};
}

}  // namespace

bool ReadGenericScalar(void* target, const Scalar& value, DecodeFailure&) {
  auto& out = *static_cast<Json*>(target);
  // Generic values turn every number into a double, so 3 and 3.0 read alike; raw values keep their
  // integer kinds.
  out = value.IsNumber() ? Json(value.AsDouble()) : RawScalar(value);
  return true;
}

bool ReadRawScalar(void* target, const Scalar& value, DecodeFailure&) {
  *static_cast<Json*>(target) = RawScalar(value);
  return true;
}

void BeginJSONObject(Frame& frame) { *static_cast<Json*>(frame.target) = Json::object(); }
void BeginJSONArray(Frame& frame) { *static_cast<Json*>(frame.target) = Json::array(); }
Slot GenericMember(Frame& frame, std::string& key) { return member(frame, key, kGenericValueOps); }
Slot GenericElement(Frame& frame) { return element(frame, kGenericValueOps); }
Slot RawMember(Frame& frame, std::string& key) { return member(frame, key, kRawValueOps); }
Slot RawElement(Frame& frame) { return element(frame, kRawValueOps); }

// Tree readers build into a Json owned by the frame instead of frame.target, replacing any tree
// the frame held.
void BeginTreeObject(Frame& frame) { frame.tree = std::make_unique<Json>(Json::object()); }
void BeginTreeArray(Frame& frame) { frame.tree = std::make_unique<Json>(Json::array()); }

// Members and elements of a tree are read as raw values, so they keep their integer forms.
Slot TreeMember(Frame& frame, std::string& key) {
  auto& object = frame.tree->get_ref<Json::object_t&>();
  auto [it, inserted] = object.insert_or_assign(std::move(key), nullptr);
  return {&kRawValueOps, &it->second};
}

Slot TreeElement(Frame& frame) {
  return {&kRawValueOps, &frame.tree->get_ref<Json::array_t&>().emplace_back()};
}

// ---- Open records ----------------------------------------------------------------------------

namespace {

void typeMismatch(DecodeFailure& failure, std::string_view got) {
  // Set verbatim, with the same "error reading 'type'" prefix that DecodeOpenRecord uses.
  failure.SetVerbatim("error reading 'type': json: expected string, got " + std::string(got));
}

bool readType(void* target, const Scalar& value, DecodeFailure& failure) {
  if (value.kind != Scalar::Kind::String) {
    typeMismatch(failure, value.Describe());
    return false;
  }
  *static_cast<std::string*>(target) = *value.string;
  return true;
}

constexpr ValueOps kTypeOps{.expected = "string", .scalar = readType, .mismatch = typeMismatch};

}  // namespace

Slot ReadOpenRecordMember(const OpenRecordTarget& record, std::string& key) {
  if (key == "type") {
    record.type->clear();  // of duplicate "type" members the last one wins
    return {&kTypeOps, record.type};
  }
  // The map is created only when a member other than "type" appears, so a record with just "type"
  // leaves it absent.
  if (!*record.additional) record.additional->emplace();
  auto [it, inserted] = (*record.additional)->insert_or_assign(std::move(key), nullptr);
  return {&kGenericValueOps, &it->second};
}

}  // namespace tarn::api::codec
