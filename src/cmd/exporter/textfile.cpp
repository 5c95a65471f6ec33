/*
 * Writes one text file per profile by probing each alias through a TargetProber that records into
 * its own ExporterStats, created for this call only. Every alias is checked against the configured
 * profiles before the first probe, so a misspelt alias fails with no file written.
 */
#include "cmd/exporter/textfile.h"

#include "cmd/exporter/stats.h"
#include "config/replace_file.h"
#include "core/strings.h"
#include "encode/metrics_text.h"

namespace tarn::cmd::exporter {

std::string TextfileName(std::string_view alias) {
  std::string name = "tarn_";
  // Every character outside the allowed set becomes '_', e.g. alias "home/lab" gives
  // "tarn_home_lab.prom".
  for (char c : alias) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '.' || c == '-';
    name += keep ? c : '_';
  }
  return name + ".prom";
}

Result<void> WriteTextfiles(const cmdutil::Factory& f, output::Streams&, const std::string& dir,
                            std::vector<std::string> aliases, const ProbeOptions& options) {
  ExporterStats stats;
  TargetProber prober(f, options, stats);
  auto configured = prober.Targets();
  if (aliases.empty()) aliases = configured;
  if (aliases.empty()) return Fail(Error("no profiles configured (see \"tarn auth login\")"));
  for (const auto& alias : aliases) {
    bool known = false;
    // This is a linear search per alias. An alias given twice passes the check and is probed
    // twice, its file replaced the second time.
    for (const auto& c : configured) known = known || c == alias;
    if (!known)
      return Fail(Error::Format("no such profile {} (see \"tarn auth list\")", Quote(alias)));
  }
  for (const auto& alias : aliases) {
    // No scraper timeout exists here, so Deadline(nullptr) gives the configured timeout, never
    // below 100 ms, and each probe gets a fresh deadline.
    http::Context ctx = http::Context::Background().WithTimeout(prober.Deadline(nullptr));
    TargetOutcome outcome = prober.Probe(alias, ctx);
    std::string text;
    encode::WriteMetrics(text, outcome.families, encode::MetricsFormat::kPrometheusText);
    std::string path = dir + "/" + TextfileName(alias);
    if (auto written = config::ReplaceFile(path, text, 0644); !written) {
      return Fail(Error::Wrapf(written.error(), "writing {}: {}", path));
    }
  }
  return Ok();
}

}  // namespace tarn::cmd::exporter
