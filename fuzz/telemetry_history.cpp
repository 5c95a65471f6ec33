// The cheap check of a telemetry history answer against the full decode: what it accepts must
// decode, with the same lists, and a list it finds canonical, copied and laid out, must be
// exactly the text of its points decoded and written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/device_management/history_check.h"
#include "api/device_management/response_parsers.h"
#include "encode/json_stream.h"

namespace {

namespace dm = tarn::api::device_management;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto shape = dm::QuickCheckTelemetryHistory(text);
  if (!shape) return 0;
  auto whole = tarn::api::codec::FromJSONText<dm::GetDeviceTelemetryHistoryResponse>(text);
  if (!whole) std::abort();  // accepted what does not decode
  if (whole->Data.has_value() != shape->present) std::abort();
  if (shape->canonical_size == 0) return 0;
  tarn::encode::JSONStream decoded(2, 1);
  decoded.BeginArray();
  for (const auto& point : *whole->Data) tarn::api::codec::StreamJSON(decoded, point);
  decoded.EndArray();
  tarn::encode::JSONStream copied(2, 1);
  copied.Compact(std::string_view(text).substr(shape->canonical_at, shape->canonical_size));
  if (*copied.Take() != *decoded.Take()) std::abort();
  return 0;
}
