// The configuration file, which users edit by hand: it reads or fails, and what tarn writes
// back reads as the same records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto file = tarn::config::DecodeFile(text);
  if (!file) return 0;
  auto written = tarn::config::EncodeFile(*file);
  if (!written) return 0;
  auto again = tarn::config::DecodeFile(*written);
  if (!again || !(*again == *file)) __builtin_trap();
  return 0;
}
