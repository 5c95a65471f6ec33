#include "api/codec/codec.h"

#include "output/json_writer.h"

namespace tarn::api::codec {

Result<Json> ParseJSONText(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at ..." -> "json: parse error at ..."
    std::string_view what = e.what();
    if (auto close = what.find("] ");
        what.starts_with("[json.exception") && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    return Fail("json: " + std::string(what));
  }
}

Result<std::string> WriteJSONText(const OrderedJson& value, int indent) {
  return output::WriteJSON(value, indent);
}

}  // namespace tarn::api::codec
