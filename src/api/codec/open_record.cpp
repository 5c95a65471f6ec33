/*
 * Converts open records, a "type" string beside a map of further members held as generic values,
 * to and from JSON. Encoding walks the sorted map once and places "type" where its name sorts.
 * Decoding splits an object back into the type and the map. OpenRecordEncodeError names the first
 * member the JSON writer refuses.
 */
#include "api/codec/open_record.h"

#include "encode/json_writer.h"

namespace tarn::api::codec {

OrderedJson EncodeOpenRecord(const std::string& type, const std::optional<Object>& additional) {
  OrderedJson out = OrderedJson::object();
  auto& object = out.get_ref<OrderedJson::object_t&>();
  bool type_written = false;
  // For example, with members "id" and "zone", "id" sorts before "type" and is written first, and
  // "type" is written just before "zone", giving id, type, zone.
  auto write_type = [&] {
    object.emplace_back("type", OrderedJson(type));
    type_written = true;
  };
  if (additional) {
    object.reserve(additional->size() + 1);
    for (const auto& [name, value] : *additional) {
      // "type" goes where its name sorts, unless an additional member of that name replaces it.
      if (!type_written && name >= "type") {
        if (name == "type")
          type_written = true;
        else
          write_type();
      }
      object.emplace_back(name, ToOrderedJSON(value));
    }
  }
  if (!type_written) write_type();
  return out;
}

bool DecodeOpenRecord(const Json& j, std::string& type, std::optional<Object>& additional,
                      DecodeFailure& failure) {
  if (!j.is_object()) {
    failure.TypeMismatch("object", j);
    return false;
  }
  const auto& object = j.get_ref<const Json::object_t&>();
  // A missing "type" leaves type as passed in; a non-string one fails, with the inner failure's
  // message after an "error reading 'type'" prefix.
  if (auto it = object.find("type"); it != object.end()) {
    DecodeFailure inner;
    if (!DecodeValue(it->second, type, inner)) {
      failure.SetVerbatim("error reading 'type': " + inner.ToError("").message());
      return false;
    }
  }
  size_t others = object.size() - (object.contains("type") ? 1 : 0);
  if (others == 0) return true;
  additional.emplace();
  for (const auto& [name, value] : object) {
    if (name == "type") continue;
    additional->emplace_hint(additional->end(), name, GenericValue(value));
  }
  return true;
}

Error OpenRecordEncodeError(const std::optional<Object>& additional, Error error) {
  if (additional) {
    for (const auto& [name, value] : *additional) {
      // Each value is written on its own; the first that fails replaces error, wrapped with its
      // name; if all succeed, error is returned unchanged.
      if (auto r = encode::WriteJSON(value, 0); !r) {
        return Error::Wrapf(r.error(), "error marshaling '{}': {}", name);
      }
    }
  }
  return error;
}

}  // namespace tarn::api::codec
