#pragma once

// A cheap check of a telemetry history answer (a GetDeviceTelemetryHistoryResponse as JSON
// text): whether it decodes, found without building its points, copying its strings or
// allocating per point. It is conservative: it says "decodes" only for answers that the full
// decode (codec::FromJSONTextEach) accepts, and when it cannot tell (any fault, but also shapes
// it does not follow, such as keys with escapes where names matter) it says "unsure", and the
// full decode decides and words the error.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarn::api::device_management {

struct TelemetryHistoryShape {
  size_t lists = 0;      // the "data" members that held a list
  bool present = false;  // the last "data" member held a list (not null); none: false
  // Where the last list stands in the text (from its "[" to its "]") when it is canonical:
  // compact, and every point in it exactly as a TelemetryPoint is written back (its metrics
  // first, not empty, with plain names in ascending order and numbers in their shortest form,
  // then its time in UTC without a fraction), so that the list can be copied into a document
  // rather than decoded again. canonical_size is 0 otherwise.
  size_t canonical_at = 0;
  size_t canonical_size = 0;
};

// The shape of text when it certainly decodes; nullopt when unsure.
std::optional<TelemetryHistoryShape> QuickCheckTelemetryHistory(std::string_view text);

}  // namespace tarn::api::device_management
