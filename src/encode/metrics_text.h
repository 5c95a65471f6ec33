#pragma once

// The two text formats a Prometheus server scrapes: the classic text format (version 0.0.4) and
// OpenMetrics 1.0. A probe or the exporter's own registry builds metric families as values and
// writes them here; the writer owns the layout rules (HELP and TYPE before every family, UNIT
// lines and "# EOF" for OpenMetrics, counter samples ending in _total, label values escaped).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::encode {

enum class MetricType { kGauge, kCounter };

enum class MetricsFormat { kPrometheusText, kOpenMetrics };

// One sample of a family: its labels in the order written, and its value. No timestamp: the
// scraper stamps the samples with the time of the scrape.
struct MetricSample {
  std::vector<std::pair<std::string, std::string>> labels;
  double value = 0;
};

// A family: the name without the counter's _total (a gauge's name is written as it is); unit is
// the base unit the name ends with ("celsius", "seconds", "ratio"), or empty.
struct MetricFamily {
  std::string name;
  std::string help;
  MetricType type = MetricType::kGauge;
  std::string unit;
  std::vector<MetricSample> samples;
};

// The format an Accept header asks for: OpenMetrics when it names application/openmetrics-text
// (with a quality above zero), the classic text otherwise.
MetricsFormat NegotiateMetricsFormat(std::string_view accept);

// The Content-Type of a format's document.
std::string_view MetricsContentType(MetricsFormat format);

// Appends the families to out in the format, in the order given; a family without samples is
// still described (HELP and TYPE). OpenMetrics ends with "# EOF".
void WriteMetrics(std::string& out, const std::vector<MetricFamily>& families,
                  MetricsFormat format);

// A label value as written between the quotes: backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

// Whether text is a valid metric or label name ([a-zA-Z_:][a-zA-Z0-9_:]*; no colon for a label).
bool IsMetricName(std::string_view text);
bool IsLabelName(std::string_view text);

// text made into a valid name part: lower case, every other character than [a-z0-9_] becomes an
// underscore, runs of underscores collapse, none at either end.
std::string MetricNamePart(std::string_view text);

}  // namespace tarn::encode
