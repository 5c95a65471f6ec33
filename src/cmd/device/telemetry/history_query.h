#pragma once

// The history window options of `device telemetry --history` and the query they give.

#include <string>
#include <string_view>

#include "api/device_management/params.h"
#include "core/error.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// What the history table and the plot print for a window without points.
inline constexpr std::string_view kNoHistoryPoints = "No history points in the window.";

struct HistoryOptions {
  std::string from;   // RFC 3339, empty: not sent
  std::string to;     // RFC 3339, empty: not sent
  int limit = 0;      // sent only when above 0
  int minutes = 0;    // sent only when above 0
  std::string order;  // "", "asc" or "desc"
};

// The query for the options. Values left at their defaults are not sent, so the service's own
// defaults apply. Errors: "invalid --from: <parser error>", the same for --to, and
// "invalid --order \"x\" (expected asc or desc)" for an order other than exactly asc or desc.
Result<dm::GetDeviceTelemetryHistoryParams> telemetryHistoryParams(const std::string& from,
                                                                   const std::string& to, int limit,
                                                                   int minutes,
                                                                   const std::string& order);

}  // namespace tarn::cmd::device
