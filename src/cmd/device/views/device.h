#pragma once

// The human forms of devices, their details and telemetry schemas, and the number formats the
// device views share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/detail_variants.h"
#include "api/device_management/responses.h"
#include "core/error.h"
#include "output/color.h"
#include "output/table.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// 999 -> "999MHz"; 1000 and above in GHz with one decimal, a trailing ".0" dropped:
// 3400 -> "3.4GHz", 3000 -> "3GHz".
std::string formatMHz(int64_t mhz);
// Below 1024 -> "1023B"; otherwise binary units up to TiB with one decimal, a trailing ".0"
// dropped: 1536 -> "1.5KiB", 1048576 -> "1MiB", 1048575 -> "1024KiB".
std::string formatBytes(int64_t bytes);
// text coloured by value: green up to 50, yellow up to 80, red above (and for NaN).
std::string heatPercent(const output::Colors& color, std::string_view text, double value);
// A float32 metric in its shortest form (45.3, 1e+06) coloured by heatPercent.
std::string heatPercentMetric(const output::Colors& color, float value);
// The shortest text that reads back as the same float32, plain when the decimal exponent is in
// [-4, 6), otherwise in exponent form with a sign and at least two digits (1e+06, 1e-05).
std::string FormatFloat32(float value);

// The detail read as one typed variant (written as JSON and read back); decoding errors are
// returned.
template <typename T>
Result<T> detailAs(const dm::DeviceDetail& detail) {
  return dm::ConvertJSON<T>(detail);
}

// The one-line summary of a cpu, gpu, nic, memory or backplane detail; nullopt for any other
// type, or when the detail does not read as its typed variant.
std::optional<std::string> detailOneLiner(const dm::DeviceDetail& detail);
// Every member of the detail ("type" included) as "name=value", sorted by name; the first pair
// is keyed "Detail", the others continue it.
std::vector<output::Pair> genericDetailPairs(const dm::DeviceDetail& detail);
// Nothing for an absent detail; ("Detail", one-liner) when there is one; else the generic pairs.
std::vector<output::Pair> detailPairs(const std::optional<dm::DeviceDetail>& detail);

// The key-value view of one device: identity and coloured state, capabilities, relations and
// detail.
std::vector<output::Pair> deviceToPairs(const output::Colors& color, const dm::Device& device);
// Adds a device's table row to rows: ID, KIND, NAME, STATE (plain), CAPABILITIES (names joined
// by ",").
void addDeviceRow(output::Rows& rows, const dm::Device& device);
// One row per metric: METRIC, KIND, UNIT, DESCRIPTION.
std::vector<std::vector<std::string>> schemaToRows(const dm::TelemetrySchema& schema);

}  // namespace tarn::cmd::device
