/*
 * Builds the history table from a list of points. HistoryMetricNames fixes the metric columns, and
 * pointTrends walks the points in time order to give each value a trend mark against the previous
 * value of the same metric. HistoryRow formats one point against those columns, and historyColumns
 * puts the header and all rows together.
 */
#include "cmd/device/telemetry/history_table.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cmd/device/views/device.h"
#include "core/rfc3339.h"

namespace tarn::cmd::device {

namespace {

// Static, so a point without metrics reads as an empty map through a reference that stays valid.
const dm::MetricValues& metricsOf(const dm::TelemetryPoint& point) {
  static const dm::MetricValues none;
  return point.Metrics ? *point.Metrics : none;
}

}  // namespace

std::string_view TrendMark(float previous, float current) {
  // Example: previous 20 gives threshold 0.2, so 20.3 is marked up. Previous 1 uses the 0.05
  // floor, so 1.04 gets no mark.
  const double threshold = std::max(0.01 * std::fabs(static_cast<double>(previous)), 0.05);
  // The difference is taken in single precision, as the values travel.
  const float change = current - previous;
  if (change > threshold) return kTrendUp;
  if (change < -threshold) return kTrendDown;
  return "";
}

std::vector<std::map<std::string, std::string>> pointTrends(
    const std::vector<dm::TelemetryPoint>& points) {
  std::vector<std::map<std::string, std::string>> marks(points.size());
  // Decided only by comparing the first and last times; a single point counts as oldest-first.
  const bool newest_first = points.size() > 1 && points.front().Time > points.back().Time;
  std::map<std::string, float> previous;
  for (size_t step = 0; step < points.size(); ++step) {
    // In newest-first lists the index runs backwards, so marks[i] still belongs to points[i].
    const size_t i = newest_first ? points.size() - 1 - step : step;
    const dm::MetricValues& metrics = metricsOf(points[i]);
    for (const auto& [name, value] : metrics) {
      if (auto it = previous.find(name); it != previous.end()) {
        // An empty mark is still stored, which means the metric had a previous value.
        marks[i][name] = std::string(TrendMark(it->second, value));
      }
      previous[name] = value;
    }
    // Dropping metrics this point lacks means their next appearance gets no mark.
    std::erase_if(previous, [&](const auto& entry) { return !metrics.contains(entry.first); });
  }
  return marks;
}

std::string historyValueString(std::string_view mark, float value) {
  return FormatFloat32(value) + std::string(mark);
}

std::vector<std::string> HistoryMetricNames(const std::vector<dm::TelemetryPoint>& points) {
  std::set<std::string> names;
  for (const auto& point : points) {
    for (const auto& entry : metricsOf(point)) names.insert(entry.first);
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> HistoryRow(const dm::TelemetryPoint& point,
                                    const std::vector<std::string>& columns,
                                    const std::map<std::string, std::string>* marks) {
  // The first cell is the point's time in local form, matching the TIME header.
  std::vector<std::string> row{FormatLocal(point.Time)};
  const dm::MetricValues& metrics = metricsOf(point);
  for (const auto& name : columns) {
    auto value = metrics.find(name);
    if (value == metrics.end()) {
      row.emplace_back("-");
      continue;
    }
    std::string_view mark;
    if (marks) {
      if (auto m = marks->find(name); m != marks->end()) mark = m->second;
    }
    row.push_back(historyValueString(mark, value->second));
  }
  return row;
}

HistoryTable historyColumns(const std::vector<dm::TelemetryPoint>& points) {
  HistoryTable table;
  const std::vector<std::string> columns = HistoryMetricNames(points);
  table.header.emplace_back("TIME");
  table.header.insert(table.header.end(), columns.begin(), columns.end());
  // marks is indexed like points, so row i takes the marks of point i.
  const auto marks = pointTrends(points);
  for (size_t i = 0; i < points.size(); ++i) {
    table.rows.push_back(HistoryRow(points[i], columns, &marks[i]));
  }
  return table;
}

}  // namespace tarn::cmd::device
