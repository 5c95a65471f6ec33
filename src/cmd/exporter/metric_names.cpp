#include "cmd/exporter/metric_names.h"

#include <array>
#include <initializer_list>

#include "encode/metrics_text.h"

namespace tarn::cmd::exporter {

namespace {

struct UnitRule {
  std::initializer_list<std::string_view> spellings;  // the schema's unit texts
  std::string_view base;                              // the base unit's name
  double scale;
  // Name endings that spell this unit in a metric's name ("_c" of temperature_c).
  std::initializer_list<std::string_view> name_words;
};

// Base units as Prometheus names them: degrees Celsius, revolutions per minute (kept, as
// hardware exporters do), ratios instead of percent, bytes, seconds, watts, volts, amperes,
// hertz, joules; data rates in bytes per second.
const std::array<UnitRule, 28> kUnitRules{{
    {{"°C", "C", "degC", "celsius", "Celsius"}, "celsius", 1, {"c", "celsius", "degc"}},
    {{"rpm", "RPM"}, "rpm", 1, {"rpm"}},
    {{"%", "percent"}, "ratio", 0.01, {"percent", "pct"}},
    {{"ratio"}, "ratio", 1, {"ratio"}},
    {{"B", "bytes"}, "bytes", 1, {"bytes", "b"}},
    {{"kB", "KB"}, "bytes", 1e3, {"kb"}},
    {{"KiB"}, "bytes", 1024, {"kib"}},
    {{"MB"}, "bytes", 1e6, {"mb"}},
    {{"MiB"}, "bytes", 1048576, {"mib"}},
    {{"GB"}, "bytes", 1e9, {"gb"}},
    {{"GiB"}, "bytes", 1073741824, {"gib"}},
    {{"TB"}, "bytes", 1e12, {"tb"}},
    {{"B/s"}, "bytes_per_second", 1, {"b_s", "bps"}},
    {{"kB/s", "KB/s"}, "bytes_per_second", 1e3, {"kb_s"}},
    {{"MB/s"}, "bytes_per_second", 1e6, {"mb_s"}},
    {{"GB/s"}, "bytes_per_second", 1e9, {"gb_s"}},
    {{"kbit/s", "kb/s", "kbps"}, "bytes_per_second", 125, {"kbit_s", "kbps"}},
    {{"Mbit/s", "Mb/s", "Mbps"}, "bytes_per_second", 125e3, {"mbit_s", "mbps"}},
    {{"Gbit/s", "Gb/s", "Gbps"}, "bytes_per_second", 125e6, {"gbit_s", "gbps"}},
    {{"s", "sec", "seconds"}, "seconds", 1, {"s", "sec", "secs", "seconds"}},
    {{"ms"}, "seconds", 1e-3, {"ms"}},
    {{"us", "µs"}, "seconds", 1e-6, {"us"}},
    {{"W"}, "watts", 1, {"w", "watts"}},
    {{"V"}, "volts", 1, {"v", "volts"}},
    {{"A"}, "amperes", 1, {"a", "amperes", "amps"}},
    {{"Hz"}, "hertz", 1, {"hz", "hertz"}},
    {{"MHz"}, "hertz", 1e6, {"mhz"}},
    {{"J"}, "joules", 1, {"j", "joules"}},
}};

const UnitRule* findUnit(std::string_view unit) {
  for (const UnitRule& rule : kUnitRules) {
    for (std::string_view spelling : rule.spellings) {
      if (spelling == unit) return &rule;
    }
  }
  return nullptr;
}

// stem without a final "_<word>" that spells the unit; a stem that is only such a word stays.
std::string dropUnitWord(std::string stem, const UnitRule& rule) {
  for (std::string_view word : rule.name_words) {
    std::string ending = "_" + std::string(word);
    if (stem.size() > ending.size() && stem.ends_with(ending)) {
      stem.resize(stem.size() - ending.size());
      return stem;
    }
  }
  return stem;
}

}  // namespace

MetricName TelemetryMetricName(std::string_view metric, std::string_view unit) {
  std::string stem = encode::MetricNamePart(metric);
  if (stem.empty()) return {};
  const UnitRule* rule = findUnit(unit);
  if (rule == nullptr) return {"tarn_" + stem, "", 1};
  stem = dropUnitWord(std::move(stem), *rule);
  std::string base(rule->base);
  if (stem != base && !stem.ends_with("_" + base)) stem += "_" + base;
  return {"tarn_" + stem, base, rule->scale};
}

}  // namespace tarn::cmd::exporter
