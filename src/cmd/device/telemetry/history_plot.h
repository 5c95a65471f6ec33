#pragma once

// The plot form of a telemetry history window: one row per metric with its name, a sparkline
// scaled between the window's minimum and maximum, and the minimum, maximum and last value.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/telemetry.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// At most this many cells per sparkline; longer windows are averaged into that many.
inline constexpr size_t kPlotWidth = 60;

// The glyphs from lowest to highest: block elements, or ASCII where the terminal may not show
// them. A cell with no value is a blank in both.
inline constexpr std::string_view kSparkUnicode[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
inline constexpr std::string_view kSparkASCII[] = {"_", ".", ",", "-", "~", "=", "*", "#"};

// One cell per entry: the glyph of the value's place between lo and hi (the middle glyph when
// lo equals hi), or a blank for an absent value.
std::string Sparkline(const std::vector<std::optional<float>>& cells, float lo, float hi,
                      bool unicode);

// The values of one metric over the window, spread over min(points, width) cells by time: the
// first point's time opens the first cell and the last point's closes the last, each cell
// holds the mean of the values that fall in it, and a cell where the metric has no value stays
// absent. points must be in chronological order.
std::vector<std::optional<float>> PlotCells(const std::vector<dm::TelemetryPoint>& points,
                                            const std::string& metric, size_t width);

// "45.3°C", "55%", "1200 rpm", "0.5": a value with its unit, attached for "%" and degrees (also
// their ASCII form "C") and after a blank otherwise.
std::string withUnit(std::string_view value, std::string_view unit);

// The plot of a window (points in any order): per metric, in ascending byte order of the names,
// the line "<name>\t<sparkline>\tmin <v>\tmax <v>\tlast <v>" with values through withUnit and
// the metric's unit from units (none when absent, and without "°" or "µ" when not unicode);
// "last" is the newest value of the metric. Lines are aligned as columns. Empty for a window
// without points.
std::string HistoryPlot(const std::vector<dm::TelemetryPoint>& points,
                        const std::map<std::string, std::string>& units, bool unicode,
                        size_t width = kPlotWidth);

// Whether the locale the environment names (LC_ALL, else LC_CTYPE, else LANG; the first one
// set and not empty) uses UTF-8. No locale at all means the C locale: false.
bool Utf8Locale(const std::function<std::optional<std::string>(std::string_view)>& env);

}  // namespace tarn::cmd::device
