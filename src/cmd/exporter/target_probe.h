#pragma once

// A probe of one configured target, start to end: the alias checked against the configuration
// file before anything is sent, the profile resolved (its token renewed when about to expire,
// through the same locked save as every command), the host probed, the families encoded.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmd/exporter/stats.h"
#include "cmdutil/factory.h"
#include "core/duration.h"
#include "encode/metrics_text.h"
#include "http/context.h"

namespace tarn::cmd::exporter {

struct ProbeOptions {
  tarn::Duration timeout = std::chrono::seconds(10);  // when the scraper gives none
  tarn::Duration timeout_offset = std::chrono::milliseconds(500);
  int in_flight = 4;
};

struct TargetOutcome {
  bool known = false;  // the alias is a configured profile
  std::vector<encode::MetricFamily> families;
};

// The probes of one exporter run. The factory and options are values, fixed at start; what
// probes share (the statistics, one resolution at a time per alias) is locked.
class TargetProber {
 public:
  TargetProber(const cmdutil::Factory& f, ProbeOptions options, ExporterStats& stats);

  // The configured profile aliases, sorted; an unreadable file gives none.
  std::vector<std::string> Targets() const;

  // Probes target within ctx (whose deadline bounds the whole probe). An alias that is not a
  // configured profile gives known false and sends nothing.
  TargetOutcome Probe(const std::string& target, const http::Context& ctx);

  // The deadline of a probe: the scraper's timeout (the X-Prometheus-Scrape-Timeout-Seconds
  // value, in seconds) minus the offset, or the configured timeout when the scraper gives none
  // or an unreadable one; never below 100 ms.
  std::chrono::milliseconds Deadline(const std::string* scrape_timeout) const;

 private:
  std::mutex& aliasLock(const std::string& alias);

  const cmdutil::Factory& f_;
  ProbeOptions options_;
  ExporterStats& stats_;
  std::mutex locks_mu_;
  std::map<std::string, std::unique_ptr<std::mutex>> alias_locks_;
};

}  // namespace tarn::cmd::exporter
