/*
 * Writes metric families as the Prometheus text format or as OpenMetrics, with the format chosen
 * from an Accept header and MetricsContentType giving the matching content type. For each family
 * WriteMetrics writes the HELP and TYPE lines (plus UNIT in OpenMetrics), then one line per sample
 * through writeSample, which escapes label values and spells out NaN and infinities. OpenMetrics
 * output ends with an EOF line. The name checks and MetricNamePart are for callers that build
 * metric and label names.
 */
#include "encode/metrics_text.h"

#include <cmath>
#include <cstdlib>

#include "encode/shortest_number.h"

namespace tarn::encode {

namespace {

bool isNameStart(char c, bool colon) {
  // The colon is allowed only in metric names, not in label names.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}

bool isNameChar(char c, bool colon) { return isNameStart(c, colon) || (c >= '0' && c <= '9'); }

bool validName(std::string_view text, bool colon) {
  // "http_requests" passes; "2xx" and the empty string fail, since a digit may not come first.
  if (text.empty() || !isNameStart(text[0], colon)) return false;
  for (char c : text) {
    if (!isNameChar(c, colon)) return false;
  }
  return true;
}

// HELP text: backslash and line feed escaped; OpenMetrics escapes the double quote as well.
std::string escapeHelp(std::string_view text, MetricsFormat format) {
  std::string out;
  // The size is only a lower bound: each escape adds a byte.
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && format == MetricsFormat::kOpenMetrics) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

std::string metricValue(double value) {
  // Non-finite values take the spellings the formats define; all others use FormatShortest.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return FormatShortest(value);
}

void writeSample(std::string& out, std::string_view name, const MetricSample& sample) {
  out += name;
  // With no labels the line is just "name value", without braces.
  if (!sample.labels.empty()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : sample.labels) {
      if (!first) out += ',';
      first = false;
      out += key;
      out += "=\"";
      out += EscapeLabelValue(value);
      out += '"';
    }
    out += '}';
  }
  out += ' ';
  out += metricValue(sample.value);
  out += '\n';
}

// Whether the Accept header's media range names OpenMetrics with a non-zero quality.
bool acceptsOpenMetrics(std::string_view range) {
  // The media type is the text before the first ';', with blanks and tabs trimmed, compared
  // exactly, so case matters.
  auto semicolon = range.find(';');
  std::string_view type = range.substr(0, semicolon);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  if (type != "application/openmetrics-text") return false;
  // The first q parameter decides; a range with no q accepts. "q=0" gives false, and so does a
  // value strtod cannot read, because it then returns 0.
  while (semicolon != std::string_view::npos) {
    range.remove_prefix(semicolon + 1);
    semicolon = range.find(';');
    std::string_view param = range.substr(0, semicolon);
    while (!param.empty() && param.front() == ' ') param.remove_prefix(1);
    if (param.starts_with("q=")) {
      // strtod needs a null-terminated string, so the view is copied.
      return std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
    }
  }
  return true;
}

}  // namespace

MetricsFormat NegotiateMetricsFormat(std::string_view accept) {
  // Ranges are checked in order, and the first one that accepts OpenMetrics wins: "text/plain,
  // application/openmetrics-text;q=0.5" picks OpenMetrics, while
  // "application/openmetrics-text;q=0" or an empty header falls back to the Prometheus text
  // format.
  while (!accept.empty()) {
    auto comma = accept.find(',');
    if (acceptsOpenMetrics(accept.substr(0, comma))) return MetricsFormat::kOpenMetrics;
    if (comma == std::string_view::npos) break;
    accept.remove_prefix(comma + 1);
  }
  return MetricsFormat::kPrometheusText;
}

std::string_view MetricsContentType(MetricsFormat format) {
  return format == MetricsFormat::kOpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

void WriteMetrics(std::string& out, const std::vector<MetricFamily>& families,
                  MetricsFormat format) {
  const bool open_metrics = format == MetricsFormat::kOpenMetrics;
  for (const MetricFamily& family : families) {
    // Only counters are told apart; every other type is written as a gauge.
    const bool counter = family.type == MetricType::kCounter;
    // The classic format names a counter's family by its samples' name, _total included.
    std::string family_name = family.name;
    // For family "requests" the classic format names the HELP and TYPE lines "requests_total",
    // while OpenMetrics uses "requests". The samples are "requests_total" in both formats.
    if (counter && !open_metrics) family_name += "_total";
    out += "# HELP ";
    out += family_name;
    out += ' ';
    out += escapeHelp(family.help, format);
    out += "\n# TYPE ";
    out += family_name;
    out += counter ? " counter\n" : " gauge\n";
    // A UNIT line is written only in OpenMetrics, and only when the unit is set.
    if (open_metrics && !family.unit.empty()) {
      out += "# UNIT ";
      out += family_name;
      out += ' ';
      out += family.unit;
      out += '\n';
    }
    std::string sample_name = counter ? family.name + "_total" : family.name;
    for (const MetricSample& sample : family.samples) writeSample(out, sample_name, sample);
  }
  if (open_metrics) out += "# EOF\n";
}

// Unlike HELP text, a label value always escapes the double quote, in both formats.
std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool IsMetricName(std::string_view text) { return validName(text, true); }
bool IsLabelName(std::string_view text) { return validName(text, false); }

// Lowercases the text and keeps its letters and digits. Each run of other bytes becomes one
// underscore, and none is kept at either end: "Disk I/O (MB)" gives "disk_i_o_mb".
std::string MetricNamePart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (keep) {
      out += lower;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace tarn::encode
