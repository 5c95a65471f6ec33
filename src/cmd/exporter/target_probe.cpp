#include "cmd/exporter/target_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cmd/exporter/probe.h"
#include "cmd/exporter/probe_metrics.h"
#include "cmdutil/device_clients.h"
#include "config/file.h"

namespace tarn::cmd::exporter {

namespace {

// The families of a probe that did not reach the host: its profile could not be resolved.
std::vector<encode::MetricFamily> unresolvedMetrics(double seconds) {
  ProbeData data;
  data.devices = Fail(Error("profile not resolved"));
  data.collectors[std::string(kCollectorDevices)] = CollectorOutcome{false, seconds, {}};
  data.seconds = seconds;
  return ProbeMetrics(data);
}

}  // namespace

TargetProber::TargetProber(const cmdutil::Factory& f, ProbeOptions options, ExporterStats& stats)
    : f_(f), options_(options), stats_(stats) {}

std::vector<std::string> TargetProber::Targets() const {
  std::vector<std::string> aliases;
  auto file = config::Load(f_.config_path);
  if (!file) return aliases;
  for (const auto& [alias, profile] : file->Profiles) aliases.push_back(alias);
  return aliases;
}

std::chrono::milliseconds TargetProber::Deadline(const std::string* scrape_timeout) const {
  using std::chrono::milliseconds;
  milliseconds timeout = std::chrono::duration_cast<milliseconds>(options_.timeout);
  if (scrape_timeout != nullptr) {
    char* end = nullptr;
    double seconds = std::strtod(scrape_timeout->c_str(), &end);
    if (end != scrape_timeout->c_str() && *end == '\0' && std::isfinite(seconds) && seconds > 0 &&
        seconds < 1e6) {
      timeout = milliseconds(static_cast<int64_t>(seconds * 1000)) -
                std::chrono::duration_cast<milliseconds>(options_.timeout_offset);
    }
  }
  return std::max(timeout, milliseconds(100));
}

std::mutex& TargetProber::aliasLock(const std::string& alias) {
  std::lock_guard lock(locks_mu_);
  auto& slot = alias_locks_[alias];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

TargetOutcome TargetProber::Probe(const std::string& target, const http::Context& ctx) {
  TargetOutcome outcome;
  auto file = config::Load(f_.config_path);
  if (!file || !file->Profiles.contains(target)) {
    stats_.RecordError("unknown_target");
    return outcome;
  }
  outcome.known = true;
  const auto start = std::chrono::steady_clock::now();

  // Only the profile: no --host, --token or TARN_HOST/TARN_TOKEN may send this profile's
  // requests elsewhere or with other credentials.
  config::ResolveOptions options;
  options.profile = target;
  options.insecure = f_.settings.insecure;  // an explicit --insecure given to the exporter
  if (f_.HTTPClient) options.probe_client = f_.HTTPClient(false);
  options.config_path = f_.config_path;
  if (f_.clock) options.now = [clock = f_.clock] { return clock->Now(); };
  options.lock_wait = f_.LockWait;

  Result<std::vector<cmdutil::namedClient>> clients = std::vector<cmdutil::namedClient>{};
  {
    // Probes of one alias resolve one at a time: when its token is about to expire, the first
    // renews it and the others read the renewed one instead of spending the refresh token again.
    std::lock_guard one_at_a_time(aliasLock(target));
    clients = cmdutil::NewDeviceClients(f_, ctx, options);
  }
  if (!clients || clients->size() != 1) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stats_.RecordError("profile");
    outcome.families = unresolvedMetrics(seconds);
    stats_.RecordProbe(target, false, seconds, SeriesCount(outcome.families));
    return outcome;
  }

  ProbeData data = RunProbe(clients->front().Client, ctx, options_.in_flight);
  for (const auto& [name, collector] : data.collectors) {
    for (const auto& kind : collector.error_kinds) stats_.RecordError(kind);
  }
  data.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.families = ProbeMetrics(data);
  stats_.RecordProbe(target, data.devices.has_value(), data.seconds, SeriesCount(outcome.families));
  return outcome;
}

}  // namespace tarn::cmd::exporter
