/*
 * Checks the Prometheus exposition writer, the choice of format from an Accept header, and the
 * name helpers. Each family is written on its own, once in each format, and the output is compared
 * as whole text. The OpenMetrics result must be the same lines as its expected text, followed by
 * the closing "# EOF" line. Negotiation and content types are checked together, so a header that
 * picks a format also fixes the Content-Type sent with it.
 */
#include "encode/metrics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarn::encode {
namespace {

using Format = MetricsFormat;

// Each case pairs one family with its full text in both formats, so one table covers where the
// formats differ (UNIT lines, counter names, HELP quoting) and where they agree.
TEST(MetricsTextTest, FamiliesInBothFormats) {
  struct Case {
    const char* what;
    MetricFamily family;
    const char* classic;
    const char* open_metrics;  // without the final "# EOF"
  };
  // In the counter case the family is named without "_total": the classic text adds the suffix to
  // HELP and TYPE, while OpenMetrics adds it only to the sample line.
  const Case cases[] = {
      {"a gauge with a unit; UNIT only in OpenMetrics",
       {"tarn_temperature_celsius",
        "Temperature",
        MetricType::kGauge,
        "celsius",
        {{{{"device", "fan-1"}, {"kind", "fan"}}, 42.5}}},
       "# HELP tarn_temperature_celsius Temperature\n"
       "# TYPE tarn_temperature_celsius gauge\n"
       "tarn_temperature_celsius{device=\"fan-1\",kind=\"fan\"} 42.5\n",
       "# HELP tarn_temperature_celsius Temperature\n"
       "# TYPE tarn_temperature_celsius gauge\n"
       "# UNIT tarn_temperature_celsius celsius\n"
       "tarn_temperature_celsius{device=\"fan-1\",kind=\"fan\"} 42.5\n"},
      {"a counter: the classic family carries _total, OpenMetrics only its samples",
       {"tarn_exporter_probes", "Probes", MetricType::kCounter, "", {{{{"target", "a"}}, 3}}},
       "# HELP tarn_exporter_probes_total Probes\n"
       "# TYPE tarn_exporter_probes_total counter\n"
       "tarn_exporter_probes_total{target=\"a\"} 3\n",
       "# HELP tarn_exporter_probes Probes\n"
       "# TYPE tarn_exporter_probes counter\n"
       "tarn_exporter_probes_total{target=\"a\"} 3\n"},
      {"label values escaped: backslash, quote, line feed; other bytes as they are",
       {"tarn_device_info", "Info", MetricType::kGauge, "", {{{{"name", "Fan \"A\"\\B\nC °"}}, 1}}},
       "# HELP tarn_device_info Info\n"
       "# TYPE tarn_device_info gauge\n"
       "tarn_device_info{name=\"Fan \\\"A\\\"\\\\B\\nC °\"} 1\n",
       "# HELP tarn_device_info Info\n"
       "# TYPE tarn_device_info gauge\n"
       "tarn_device_info{name=\"Fan \\\"A\\\"\\\\B\\nC °\"} 1\n"},
      {"HELP escapes backslash and line feed, and the quote in OpenMetrics",
       {"tarn_x", "a \"b\"\\c\nd", MetricType::kGauge, "", {{{}, 0}}},
       "# HELP tarn_x a \"b\"\\\\c\\nd\n# TYPE tarn_x gauge\ntarn_x 0\n",
       "# HELP tarn_x a \\\"b\\\"\\\\c\\nd\n# TYPE tarn_x gauge\ntarn_x 0\n"},
      {"special values and shortest numbers, no timestamps",
       {"tarn_v",
        "V",
        MetricType::kGauge,
        "",
        {{{{"i", "1"}}, std::numeric_limits<double>::quiet_NaN()},
         {{{"i", "2"}}, std::numeric_limits<double>::infinity()},
         {{{"i", "3"}}, -std::numeric_limits<double>::infinity()},
         {{{"i", "4"}}, 0.624},
         {{{"i", "5"}}, 3.2e9},
         {{{"i", "6"}}, -1.5e-7}}},
       "# HELP tarn_v V\n# TYPE tarn_v gauge\n"
       "tarn_v{i=\"1\"} NaN\ntarn_v{i=\"2\"} +Inf\ntarn_v{i=\"3\"} -Inf\ntarn_v{i=\"4\"} 0.624\n"
       "tarn_v{i=\"5\"} 3.2e+09\ntarn_v{i=\"6\"} -1.5e-07\n",
       "# HELP tarn_v V\n# TYPE tarn_v gauge\n"
       "tarn_v{i=\"1\"} NaN\ntarn_v{i=\"2\"} +Inf\ntarn_v{i=\"3\"} -Inf\ntarn_v{i=\"4\"} 0.624\n"
       "tarn_v{i=\"5\"} 3.2e+09\ntarn_v{i=\"6\"} -1.5e-07\n"},
      {"a family without samples is still described",
       {"tarn_empty", "Nothing yet", MetricType::kGauge, "", {}},
       "# HELP tarn_empty Nothing yet\n# TYPE tarn_empty gauge\n",
       "# HELP tarn_empty Nothing yet\n# TYPE tarn_empty gauge\n"},
  };
  // A fresh string is used for each format, so one run's output cannot leak into the other's
  // comparison.
  for (const auto& c : cases) {
    std::string classic;
    WriteMetrics(classic, {c.family}, Format::kPrometheusText);
    EXPECT_EQ(classic, c.classic) << c.what;
    std::string open_metrics;
    WriteMetrics(open_metrics, {c.family}, Format::kOpenMetrics);
    EXPECT_EQ(open_metrics, std::string(c.open_metrics) + "# EOF\n") << c.what;
  }
}

// The expectations show OpenMetrics chosen whenever it is listed with a nonzero weight, even
// beside a text/plain entry whose implicit weight of 1 is higher. q=0 refuses it, and a longer
// type name that merely starts with it does not match.
TEST(MetricsTextTest, NegotiatesFromAccept) {
  struct Case {
    const char* accept;
    Format want;
  };
  const Case cases[] = {
      {"", Format::kPrometheusText},
      {"text/plain;version=0.0.4;q=0.5,*/*;q=0.1", Format::kPrometheusText},
      {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;"
       "q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
       Format::kOpenMetrics},
      {"text/plain, application/openmetrics-text; version=1.0.0; q=0.9", Format::kOpenMetrics},
      {"application/openmetrics-text;q=0", Format::kPrometheusText},
      {"application/openmetrics-textual", Format::kPrometheusText},
  };
  // Both content types carry a version and charset=utf-8; the classic one is version 0.0.4 and the
  // OpenMetrics one version 1.0.0.
  for (const auto& c : cases) EXPECT_EQ(NegotiateMetricsFormat(c.accept), c.want) << c.accept;
  EXPECT_EQ(MetricsContentType(Format::kPrometheusText),
            "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(MetricsContentType(Format::kOpenMetrics),
            "application/openmetrics-text; version=1.0.0; charset=utf-8");
}

// Metric names may contain colons but not start with a digit or contain a hyphen, and label names
// may not contain colons.
TEST(MetricsTextTest, Names) {
  EXPECT_TRUE(IsMetricName("tarn_up"));
  EXPECT_TRUE(IsMetricName("a:b_c9"));
  EXPECT_FALSE(IsMetricName("9a"));
  EXPECT_FALSE(IsMetricName(""));
  EXPECT_FALSE(IsMetricName("a-b"));
  EXPECT_TRUE(IsLabelName("device"));
  EXPECT_FALSE(IsLabelName("a:b"));
  struct Case {
    const char* text;
    const char* want;
  };
  // MetricNamePart lowercases the text and turns each run of other characters into a single
  // underscore, trimming underscores at either end. For example "__x--y__" becomes "x_y", and "°"
  // leaves nothing. A leading digit is kept, as in "12v_rail", because the result is only part of
  // a name.
  const Case cases[] = {
      {"temperature_c", "temperature_c"},
      {"Read MB/s", "read_mb_s"},
      {"__x--y__", "x_y"},
      {"°", ""},
      {"12V rail", "12v_rail"},
  };
  for (const auto& c : cases) EXPECT_EQ(MetricNamePart(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tarn::encode
