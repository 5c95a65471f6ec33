/*
 * Parses JSON text into a generic tree through the streaming reader's raw-value operations.
 */
#include "api/codec/codec.h"

#include "api/codec/read_ops.h"

namespace tarn::api::codec {

Result<Json> ParseJSONText(std::string_view text) {
  Json out;
  if (auto r = ReadJSONText(text, kRawValueOps, &out, ""); !r) return Fail(r.error());
  return out;
}

}  // namespace tarn::api::codec
