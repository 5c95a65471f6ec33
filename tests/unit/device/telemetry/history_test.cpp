// The history table: trend marks, columns, value texts and the window query.
#include <gtest/gtest.h>

#include "cmd/device/telemetry/history_query.h"
#include "cmd/device/telemetry/history_table.h"
#include "cmd/device/views/telemetry.h"
#include "output/color.h"
#include "tests/support/time_zone.h"

namespace tarn::cmd::device {
namespace {

// The marks are held as strings, so expected cells can be written as value plus mark.
const std::string kUp(kTrendUp);
const std::string kDown(kTrendDown);

// A point at 10:00:00 UTC plus `second` seconds.
dm::TelemetryPoint point(int second, dm::MetricValues metrics) {
  dm::TelemetryPoint p;
  // Parsing a fixed base in UTC keeps every point on the same date.
  p.Time = *ParseRFC3339("2026-07-22T10:00:00Z");
  p.Time = p.Time.AddSeconds(second);
  p.Metrics = std::move(metrics);
  return p;
}

// The marks of metric "m" at every point ("" where the point has no mark or no "m").
std::vector<std::string> marksOf(const std::vector<dm::TelemetryPoint>& points) {
  std::vector<std::string> out;
  // pointTrends gives one map of metric to mark per point, in the order of the input.
  for (const auto& marks : pointTrends(points)) {
    auto it = marks.find("m");
    out.push_back(it == marks.end() ? "" : it->second);
  }
  return out;
}

// A change is marked when it exceeds the larger of 1% of the previous value and 0.05. From 10 the
// threshold is 0.1, so 10.05 is unmarked; from 10.05 it is 0.1005, so 10.2 goes up. From 0 the
// floor of 0.05 marks -0.06 but not 0.04. The first point never has a mark.
TEST(PointTrendsTest, ThresholdsOfOneMetric) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"0.05 stays under a threshold of 0.1, 0.15 exceeds 0.1005",
       {10, 10.05f, 10.2f},
       {"", "", kUp}},
      {"a fall of 0.5 against a threshold of 1", {100, 99.5f}, {"", ""}},
      {"a fall of 1.5 against a threshold of 1", {100, 98.5f}, {"", kDown}},
      {"near zero the floor of 0.05 applies", {0, -0.06f}, {"", kDown}},
      {"under the floor", {0, 0.04f, 0}, {"", "", ""}},
      {"each point is compared with the one before it", {10, 11, 11, 10}, {"", kUp, "", kDown}},
  };
  for (const auto& c : cases) {
    std::vector<dm::TelemetryPoint> points;
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Points are one second apart, in input order.
      points.push_back(point(static_cast<int>(i), {{"m", c.values[i]}}));
    }
    EXPECT_EQ(marksOf(points), c.want) << c.name;
  }
}

// Marks follow time, not position: reversing the input reverses the marks. The point at 5 s is up
// and the one at 10 s is down either way.
TEST(PointTrendsTest, NewestFirstGetsTheSameMarksOnTheSamePoints) {
  std::vector<dm::TelemetryPoint> oldest_first = {point(0, {{"m", 10}}), point(5, {{"m", 12}}),
                                                  point(10, {{"m", 11}})};
  std::vector<dm::TelemetryPoint> newest_first(oldest_first.rbegin(), oldest_first.rend());
  EXPECT_EQ(marksOf(oldest_first), (std::vector<std::string>{"", kUp, kDown}));
  EXPECT_EQ(marksOf(newest_first), (std::vector<std::string>{kDown, kUp, ""}));
}

// m is absent at 5 s, so 50 at 10 s has nothing to compare with, though n goes on at every point.
TEST(PointTrendsTest, AMetricThatSkipsAPointStartsAfresh) {
  std::vector<dm::TelemetryPoint> points = {point(0, {{"m", 10}, {"n", 1}}), point(5, {{"n", 1}}),
                                            point(10, {{"m", 50}, {"n", 1}})};
  EXPECT_EQ(marksOf(points), (std::vector<std::string>{"", "", ""}));
  // A point without any metrics at all forgets everything too.
  dm::TelemetryPoint empty = point(5, {});
  // Metrics itself is emptied, not just given an empty map.
  empty.Metrics.reset();
  EXPECT_EQ(marksOf({point(0, {{"m", 10}}), empty, point(10, {{"m", 50}})}),
            (std::vector<std::string>{"", "", ""}));
}

// Times print in the local zone, 10:00 UTC as 05:00 in EST5. The columns are TIME then every
// metric seen, sorted. A missing value is "-" and a mark follows its value. a's second value gets
// no mark because a skipped the point at 5 s.
TEST(HistoryColumnsTest, UnionOfMetricsInLocalTime) {
  testsupport::ScopedTimeZone zone("EST5");  // five hours west of UTC
  std::vector<dm::TelemetryPoint> points = {point(0, {{"b", 1}, {"a", 1234567}}),
                                            point(5, {{"b", 2}, {"c", 0.5f}}),
                                            point(10, {{"b", 1}, {"a", 1234567}})};
  HistoryTable table = historyColumns(points);
  EXPECT_EQ(table.header, (std::vector<std::string>{"TIME", "a", "b", "c"}));
  EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{
                            {"2026-07-22 05:00:00", "1.234567e+06", "1", "-"},
                            {"2026-07-22 05:00:05", "-", "2" + kUp, "0.5"},
                            {"2026-07-22 05:00:10", "1.234567e+06", "1" + kDown, "-"}}));
  // With no points the table is only the TIME column.
  EXPECT_EQ(historyColumns({}).header, std::vector<std::string>{"TIME"});
}

// Heat colour goes only to metrics named percent or ending in _percent, so percent_x and the
// others print plain. Here 85 and 80.5 are red, 62.5 yellow and 50 green.
TEST(TelemetryValueTest, PercentagesAreHeatColouredOtherValuesNever) {
  const output::Colors on(true), off;
  EXPECT_EQ(telemetryValueString(on, "percent", 85), on.Red("85"));
  EXPECT_EQ(telemetryValueString(on, "target", 50), on.Green("50"));
  EXPECT_EQ(telemetryValueString(on, "used_percent", 62.5f), on.Yellow("62.5"));
  EXPECT_EQ(telemetryValueString(on, "usage_percent", 80.5f), on.Red("80.5"));
  EXPECT_EQ(telemetryValueString(on, "fan_rpm", 1200), "1200");
  EXPECT_EQ(telemetryValueString(on, "percent_x", 99), "99");
  EXPECT_EQ(telemetryValueString(on, "temperature_c", 45.3f), "45.3");
  // History cells never carry colour, whatever the metric.
  EXPECT_EQ(historyValueString(kTrendUp, 85), "85" + kUp);

  // With colours off the same texts carry no colour codes, and large numbers still use the %g
  // form.
  EXPECT_EQ(telemetryValueString(off, "fan_rpm", 1234567), "1.234567e+06");
  EXPECT_EQ(telemetryValueString(off, "percent", 0.5f), "0.5");

  // Rows are sorted by byte order, so "Z" comes before lowercase names; no metrics give no rows.
  dm::DeviceTelemetry sample;
  sample.Metrics = dm::MetricValues{{"percent", 85}, {"fan_rpm", 1200}, {"Z", 1}};
  EXPECT_EQ(telemetryToRows(off, sample), (std::vector<std::vector<std::string>>{
                                              {"Z", "1"}, {"fan_rpm", "1200"}, {"percent", "85"}}));
  sample.Metrics.reset();
  EXPECT_TRUE(telemetryToRows(off, sample).empty());
}

// Counts of zero or below are left out of the query, and order must be exactly asc or desc. from
// and to must be full RFC 3339 times with a zone, and a failed time keeps the parser's error as
// its cause.
TEST(TelemetryHistoryParamsTest, WhatIsSentAndWhatFails) {
  struct Case {
    const char* name;
    std::string from, to;
    int limit, minutes;
    std::string order;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"defaults send nothing", "", "", 0, 0, "", ""},
      {"negative counts are not sent", "", "", -5, -1, "", ""},
      {"everything set", "2026-07-22T10:00:00+02:00", "2026-07-22T11:00:00.5Z", 10, 30, "desc", ""},
      {"order is exact", "", "", 0, 0, "ASC", R"(invalid --order "ASC" (expected asc or desc))"},
      {"bad from", "yesterday", "", 0, 0, "", "invalid --from: "},
      {"bad to", "", "2026-07-22", 0, 0, "", "invalid --to: "},
  };
  for (const auto& c : cases) {
    auto params = telemetryHistoryParams(c.from, c.to, c.limit, c.minutes, c.order);
    if (!c.error.empty()) {
      ASSERT_FALSE(params) << c.name;
      // Only the prefix is compared, since the parser's own text may follow it.
      EXPECT_TRUE(params.error().message().starts_with(c.error)) << params.error().message();
      // The parser's own error is kept as the cause.
      if (c.error.starts_with("invalid --from") || c.error.starts_with("invalid --to")) {
        EXPECT_NE(params.error().Cause(), nullptr) << c.name;
      }
      continue;
    }
    ASSERT_TRUE(params) << c.name << ": " << params.error().message();
    EXPECT_EQ(params->From.has_value(), !c.from.empty()) << c.name;
    EXPECT_EQ(params->To.has_value(), !c.to.empty()) << c.name;
    EXPECT_EQ(params->Limit, c.limit > 0 ? std::optional<int64_t>(c.limit) : std::nullopt);
    EXPECT_EQ(params->Minutes, c.minutes > 0 ? std::optional<int64_t>(c.minutes) : std::nullopt);
    EXPECT_EQ(params->Order, c.order.empty() ? std::nullopt : std::optional<std::string>(c.order));
  }
  // An offset time is kept as the same instant: 10:00 at +02:00 equals 08:00 UTC.
  auto set = telemetryHistoryParams("2026-07-22T10:00:00+02:00", "", 0, 0, "asc");
  ASSERT_TRUE(set);
  EXPECT_EQ(*set->From, *ParseRFC3339("2026-07-22T08:00:00Z"));
}

}  // namespace
}  // namespace tarn::cmd::device
