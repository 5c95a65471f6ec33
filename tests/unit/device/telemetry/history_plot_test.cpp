/*
 * Tests the telemetry history plot. PlotCells reduces a metric's points to at most a given number
 * of cells, each holding the mean of its points or nothing. Sparkline maps cells between a low and
 * a high value to one of eight block or ASCII marks. HistoryPlot lays out one row per metric with
 * its min, max and last value. Utf8Locale decides from the environment which of the two mark sets
 * applies.
 */
#include "cmd/device/telemetry/history_plot.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

// A point every 5 seconds from 10:00:00; NaN leaves the metric out of that point.
std::vector<dm::TelemetryPoint> series(const std::string& metric, std::vector<float> values) {
  std::vector<dm::TelemetryPoint> points;
  for (size_t i = 0; i < values.size(); ++i) {
    dm::TelemetryPoint p;
    // Points are five seconds apart.
    p.Time = Time::FromUnix(1'780'000'000 + static_cast<int64_t>(i) * 5);
    // Metrics is set even for a gap, so the point exists but lacks the metric.
    p.Metrics = dm::MetricValues{};
    if (!std::isnan(values[i])) (*p.Metrics)[metric] = values[i];
    points.push_back(std::move(p));
  }
  return points;
}

constexpr float kGap = NAN;

// Marks step evenly from lo to hi: 43.5, halfway between 40 and 47, lands on the fifth of the
// eight marks. A series with a single value uses the fourth mark, and a cell without a value is a
// space.
TEST(HistoryPlotTest, SparklinesOfRisingFlatAndGappySeries) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::string unicode;
    std::string ascii;
  } cases[] = {
      {"rising", {40, 41, 42, 43, 44, 45, 46, 47}, "▁▂▃▄▅▆▇█", "_.,-~=*#"},
      {"falling", {47, 40}, "█▁", "#_"},
      {"flat", {1200, 1200, 1200}, "▄▄▄", "---"},
      {"gappy", {40, kGap, kGap, 47, 43.5}, "▁  █▅", "_  #~"},
      {"one point", {45}, "▄", "-"},
  };
  for (const auto& c : cases) {
    auto points = series("t", c.values);
    auto cells = PlotCells(points, "t", kPlotWidth);
    // The range passed to Sparkline leaves out the gaps.
    float lo = 1e9, hi = -1e9;
    for (float v : c.values) {
      if (std::isnan(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_EQ(Sparkline(cells, lo, hi, true), c.unicode) << c.name;
    EXPECT_EQ(Sparkline(cells, lo, hi, false), c.ascii) << c.name;
  }
}

TEST(HistoryPlotTest, LongWindowsAreAveragedAndTimeGapsStayEmpty) {
  // 120 points to 60 cells: each cell holds the mean of two neighbours.
  std::vector<float> values;
  for (int i = 0; i < 120; ++i) values.push_back(static_cast<float>(i));
  auto cells = PlotCells(series("t", values), "t", 60);
  ASSERT_EQ(cells.size(), 60u);
  // The first cell averages 0 and 1, the last 118 and 119.
  EXPECT_FLOAT_EQ(*cells.front(), 0.5f);
  EXPECT_FLOAT_EQ(*cells.back(), 118.5f);

  // Four points with three minutes missing between the second and the third: the cells of
  // those minutes have no value, and the points on either side share a cell.
  auto points = series("t", {1, 2, 3, 4});
  points[2].Time = points[1].Time.AddSeconds(180);
  points[3].Time = points[2].Time.AddSeconds(5);
  auto gappy = PlotCells(points, "t", 60);
  // Fewer points than the width give one cell per point.
  ASSERT_EQ(gappy.size(), 4u);
  ASSERT_TRUE(gappy[0] && gappy[3]);
  // The first cell averages 1 and 2, the last 3 and 4.
  EXPECT_FLOAT_EQ(*gappy[0], 1.5f);
  EXPECT_FALSE(gappy[1] || gappy[2]);
  EXPECT_FLOAT_EQ(*gappy[3], 3.5f);
}

// Rows are sorted by metric name and aligned in columns. link_up, present at one point only, fills
// only the middle cell. A metric with no unit prints bare numbers, and the ASCII form writes °C as
// C.
TEST(HistoryPlotTest, OneAlignedRowPerMetricWithUnitsInEitherLocale) {
  auto points = series("temperature_c", {40, 42.5, 44});
  for (size_t i = 0; i < points.size(); ++i) (*points[i].Metrics)["fan_rpm"] = 1200;
  (*points[1].Metrics)["link_up"] = 1;
  // Newest first: the plot runs oldest to newest all the same, and "last" is the newest value.
  std::reverse(points.begin(), points.end());
  std::map<std::string, std::string> units{{"temperature_c", "°C"}, {"fan_rpm", "rpm"}};
  EXPECT_EQ(HistoryPlot(points, units, true),
            "fan_rpm        ▄▄▄  min 1200 rpm  max 1200 rpm  last 1200 rpm\n"
            "link_up         ▄   min 1         max 1         last 1\n"
            "temperature_c  ▁▅█  min 40°C      max 44°C      last 44°C\n");
  EXPECT_EQ(HistoryPlot(points, units, false),
            "fan_rpm        ---  min 1200 rpm  max 1200 rpm  last 1200 rpm\n"
            "link_up         -   min 1         max 1         last 1\n"
            "temperature_c  _~#  min 40C       max 44C       last 44C\n");
  // No points give no output at all.
  EXPECT_EQ(HistoryPlot({}, units, true), "");
}

// LC_ALL, then LC_CTYPE, then LANG: the first one set and non-empty decides. UTF-8 is recognised
// in either spelling and case, and nothing set means ASCII.
TEST(HistoryPlotTest, LocaleFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "en_US.utf8"}}, true},
      {{{"LANG", "C"}}, false},
      {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, false},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "de_DE.UTF-8"}, {"LANG", "C"}}, true},
      {{{"LANG", "POSIX"}}, false},
  };
  for (const auto& c : cases) {
    // The lookup is passed in, so the test never reads or changes the real environment.
    auto getenv = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(Utf8Locale(getenv), c.utf8);
  }
}

}  // namespace
}  // namespace tarn::cmd::device
