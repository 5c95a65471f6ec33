#pragma once

// The telemetry history table: one row per point, a column per metric, each value followed by
// an arrow when it rose or fell noticeably since the point before it in time.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/telemetry.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

inline constexpr std::string_view kTrendUp = " \u2191";
inline constexpr std::string_view kTrendDown = " \u2193";

// The mark of a move from previous to current: kTrendUp when the change exceeds the larger of
// 1% of |previous| and 0.05, kTrendDown when it falls below the negative of that, else "".
std::string_view TrendMark(float previous, float current);

// For every point, in list order, the mark of each of its metrics against the same metric at
// the point before it in time. A list whose first point is later than its last is walked from
// the end, so newest-first answers get the same marks as oldest-first ones. A metric missing
// from a point starts afresh (no mark) at its next appearance.
std::vector<std::map<std::string, std::string>> pointTrends(
    const std::vector<dm::TelemetryPoint>& points);

// The value's shortest float32 text followed by the mark, without colour.
std::string historyValueString(std::string_view mark, float value);

// The union of the metric names of the points, in ascending byte order.
std::vector<std::string> HistoryMetricNames(const std::vector<dm::TelemetryPoint>& points);

// The cells of one point for the given metric columns: its local time, then per column the
// value with its mark (marks may be null: no marks), or "-" when the point lacks the metric.
std::vector<std::string> HistoryRow(const dm::TelemetryPoint& point,
                                    const std::vector<std::string>& columns,
                                    const std::map<std::string, std::string>* marks);

struct HistoryTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// The table of one list of points: "TIME" and the metric names of HistoryMetricNames, then one
// row per point in list order with the marks of pointTrends.
HistoryTable historyColumns(const std::vector<dm::TelemetryPoint>& points);

}  // namespace tarn::cmd::device
