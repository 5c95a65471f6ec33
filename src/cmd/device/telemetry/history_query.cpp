/*
 * Turns the history options into request parameters. It checks from and to as RFC 3339 and order
 * against the two allowed values, and leaves unset options out of the request.
 */
#include "cmd/device/telemetry/history_query.h"

#include "core/rfc3339.h"
#include "core/strings.h"

namespace tarn::cmd::device {

Result<dm::GetDeviceTelemetryHistoryParams> telemetryHistoryParams(const std::string& from,
                                                                   const std::string& to, int limit,
                                                                   int minutes,
                                                                   const std::string& order) {
  dm::GetDeviceTelemetryHistoryParams params;
  if (!from.empty()) {
    auto t = ParseRFC3339(from);
    // The first invalid option ends the call, so an invalid --to is not reported when --from is
    // also invalid.
    if (!t) return Fail(Error::Wrapf(std::move(t.error()), "invalid --from: {}"));
    params.From = *t;
  }
  if (!to.empty()) {
    auto t = ParseRFC3339(to);
    if (!t) return Fail(Error::Wrapf(std::move(t.error()), "invalid --to: {}"));
    params.To = *t;
  }
  // Zero or negative values are treated as unset and not sent.
  if (limit > 0) params.Limit = limit;
  if (minutes > 0) params.Minutes = minutes;
  // Compared exactly, so "ASC" or " asc" fails with the order error.
  if (order == dm::GetDeviceTelemetryHistoryParamsOrderAsc ||
      order == dm::GetDeviceTelemetryHistoryParamsOrderDesc) {
    params.Order = order;
  } else if (!order.empty()) {
    return Fail(Error::Format("invalid --order {} (expected asc or desc)", Quote(order)));
  }
  return params;
}

}  // namespace tarn::cmd::device
