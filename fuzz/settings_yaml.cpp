// The settings document as the user left it in the editor.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/codec/json_codec.h"
#include "cmd/device/settings/edit_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto json = tarn::cmd::device::yamlDocumentToJSON(bytes);
  // What comes out is JSON that reads back.
  if (json && !tarn::api::codec::ParseJSONText(*json)) __builtin_trap();
  return 0;
}
