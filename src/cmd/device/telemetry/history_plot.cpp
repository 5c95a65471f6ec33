/*
 * Turns a window of telemetry points into a text plot. HistoryPlot sorts a copy of the points by
 * time and gathers every metric name. For each name it finds the minimum, maximum and newest
 * finite value. PlotCells spreads the values over at most width time cells, each holding a mean,
 * and Sparkline maps each cell to one of the glyph levels between that minimum and maximum. The
 * rows are tab-separated and aligned as columns at the end; Utf8Locale tells from the environment
 * whether the block glyphs may be used.
 */
#include "cmd/device/telemetry/history_plot.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cmd/device/views/device.h"
#include "core/strings.h"
#include "output/aligner.h"

namespace tarn::cmd::device {

namespace {

// Both glyph tables hold 8 entries, so this count also indexes kSparkASCII.
constexpr size_t kLevels = std::size(kSparkUnicode);

std::optional<float> metricOf(const dm::TelemetryPoint& point, const std::string& metric) {
  if (!point.Metrics) return std::nullopt;
  auto it = point.Metrics->find(metric);
  // Missing and non-finite values (NaN, infinities) are both absent, so they never reach the
  // minimum, the maximum or a cell mean.
  if (it == point.Metrics->end() || !std::isfinite(it->second)) return std::nullopt;
  return it->second;
}

// The unit as plain ASCII for a terminal that may not show more: 40°C is written 40C.
std::string asciiUnit(std::string_view unit) {
  std::string out;
  for (size_t i = 0; i < unit.size();) {
    // Matched as UTF-8 byte sequences and skipped by their byte length: "°F" becomes "F" and "µs"
    // becomes "us".
    if (unit.substr(i).starts_with("°")) {
      i += std::string_view("°").size();
    } else if (unit.substr(i).starts_with("µ")) {
      out += 'u';
      i += std::string_view("µ").size();
    } else {
      out += unit[i++];
    }
  }
  return out;
}

}  // namespace

std::string Sparkline(const std::vector<std::optional<float>>& cells, float lo, float hi,
                      bool unicode) {
  const auto& glyphs = unicode ? kSparkUnicode : kSparkASCII;
  std::string line;
  for (const auto& cell : cells) {
    if (!cell) {
      line += ' ';
      continue;
    }
    // With 8 levels this is index 3, the glyph used for a flat series (hi not above lo).
    size_t level = kLevels / 2 - 1;
    if (hi > lo) {
      double place = (static_cast<double>(*cell) - lo) / (static_cast<double>(hi) - lo);
      // Rounded half away from zero, as std::lround does (the value is never negative), without
      // needing libm (see the link of tarn in CMakeLists.txt).
      double scaled = std::clamp(place, 0.0, 1.0) * (kLevels - 1);
      level = static_cast<size_t>(scaled);
      // Example: lo 10, hi 20, value 15 gives place 0.5 and scaled 3.5, so level 3 is bumped to 4;
      // value 20 gives scaled 7, the top glyph.
      if (scaled - static_cast<double>(level) >= 0.5) ++level;
    }
    line += glyphs[level];
  }
  return line;
}

std::vector<std::optional<float>> PlotCells(const std::vector<dm::TelemetryPoint>& points,
                                            const std::string& metric, size_t width) {
  // Fewer cells than width when there are fewer points: 3 points and width 60 give 3 cells, while
  // 120 points give 60.
  size_t count = std::min(points.size(), width);
  std::vector<double> sums(count, 0);
  std::vector<size_t> seen(count, 0);
  // No points or a zero width gives no cells.
  if (count == 0) return {};
  const Time& first = points.front().Time;
  // Relies on the points being in chronological order, so the span from first to last is not
  // negative.
  double span = first.SecondsUntil(points.back().Time);
  for (size_t i = 0; i < points.size(); ++i) {
    auto value = metricOf(points[i], metric);
    if (!value) continue;
    size_t cell = 0;
    if (span > 0) {
      double place = first.SecondsUntil(points[i].Time) / span;
      // Example: span 600 s and 60 cells, a point at 305 s lands in cell 30. The last point has
      // place 1, which would be index 60, so it is clamped into cell 59. A zero span puts every
      // value in cell 0.
      cell = std::min(count - 1, static_cast<size_t>(std::max(0.0, place) * count));
    }
    sums[cell] += *value;
    ++seen[cell];
  }
  std::vector<std::optional<float>> cells(count);
  for (size_t c = 0; c < count; ++c) {
    // A cell where no point carried the metric stays absent and prints as a blank.
    if (seen[c] > 0) cells[c] = static_cast<float>(sums[c] / static_cast<double>(seen[c]));
  }
  return cells;
}

std::string withUnit(std::string_view value, std::string_view unit) {
  if (unit.empty()) return std::string(value);
  if (unit == "%" || HasPrefix(unit, "°") || unit == "C")
    return std::string(value) + std::string(unit);
  return std::string(value) + " " + std::string(unit);
}

std::string HistoryPlot(const std::vector<dm::TelemetryPoint>& points_in,
                        const std::map<std::string, std::string>& units, bool unicode,
                        size_t width) {
  // Copied because the input is const and PlotCells needs chronological order; the stable sort
  // keeps the input order of equal times, which decides "last" among them.
  std::vector<dm::TelemetryPoint> points = points_in;
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.Time < b.Time; });
  // The std::set yields the names in ascending byte order.
  std::set<std::string> names;
  for (const auto& point : points) {
    if (!point.Metrics) continue;
    for (const auto& [name, value] : *point.Metrics) names.insert(name);
  }
  std::string text;
  for (const std::string& name : names) {
    std::optional<float> lo, hi, last;
    for (const auto& point : points) {
      auto value = metricOf(point, name);
      if (!value) continue;
      lo = lo ? std::min(*lo, *value) : *value;
      hi = hi ? std::max(*hi, *value) : *value;
      last = value;
    }
    // A name whose every value is non-finite gets no line.
    if (!last) continue;
    auto unit_it = units.find(name);
    std::string unit = unit_it == units.end() ? "" : unit_it->second;
    // Converted before withUnit, so a unit of "°C" becomes "C" and is still attached without a
    // blank.
    if (!unicode) unit = asciiUnit(unit);
    text += name + "\t" + Sparkline(PlotCells(points, name, width), *lo, *hi, unicode) + "\t" +
            "min " + withUnit(FormatFloat32(*lo), unit) + "\t" + "max " +
            withUnit(FormatFloat32(*hi), unit) + "\t" + "last " +
            withUnit(FormatFloat32(*last), unit) + "\n";
  }
  return output::AlignColumns(text);
}

// The first variable that is set and not empty decides alone. LC_ALL="C" with LANG="en_US.UTF-8"
// gives false, and the match ignores case. A null env gives false.
bool Utf8Locale(const std::function<std::optional<std::string>(std::string_view)>& env) {
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = env ? env(name) : std::nullopt;
    if (!value || value->empty()) continue;
    std::string lower = ToLower(*value);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace tarn::cmd::device
