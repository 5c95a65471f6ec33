#include "api/codec/codec.h"

#include "api/codec/read_ops.h"
#include "encode/json_writer.h"

namespace tarn::api::codec {

Result<Json> ParseJSONText(std::string_view text) {
  Json out;
  if (auto r = ReadJSONText(text, kRawValueOps, &out, ""); !r) return Fail(r.error());
  return out;
}

Result<std::string> WriteJSONText(const OrderedJson& value, int indent) {
  return encode::WriteJSON(value, indent);
}

}  // namespace tarn::api::codec
