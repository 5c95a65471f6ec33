// The identity document a host serves on port 9527, read before anything else is trusted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "identity/info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto info = tarn::identity::DecodeInfo(body);
  // A port that decodes is one a host URL can carry.
  if (info && info->Port && (*info->Port < 0 || *info->Port > 65535)) __builtin_trap();
  return 0;
}
