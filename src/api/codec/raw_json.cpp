/*
 * Converts RawJSON to and from JSON values: decoding writes the member as compact text, and
 * encoding parses that text back.
 */
#include "api/codec/raw_json.h"

#include "encode/json_writer.h"

namespace tarn::api::codec {

OrderedJson Codec<RawJSON>::Encode(const RawJSON& v) {
  if (v.text.empty()) return OrderedJson(nullptr);
  // Parsed without exceptions, so text that does not parse becomes a discarded value and is
  // written as null.
  OrderedJson out = OrderedJson::parse(v.text, nullptr, false);
  if (out.is_discarded()) return OrderedJson(nullptr);
  return out;
}

bool Codec<RawJSON>::Decode(const Json& j, RawJSON& out, DecodeFailure& failure) {
  auto text = encode::WriteJSON(j, 0);
  if (!text) {
    failure.Set(std::move(text.error()));
    return false;
  }
  out.text = std::move(*text);
  return true;
}

}  // namespace tarn::api::codec
