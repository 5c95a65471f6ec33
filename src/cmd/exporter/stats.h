#pragma once

// The exporter's own metrics: probes and their durations per target, failed requests by kind,
// the series the last probe of each target exposed, and the process's CPU time, memory and open
// files. One per exporter run; probes on several connection threads record into it at once.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "encode/metrics_text.h"

namespace tarn::cmd::exporter {

class ExporterStats {
 public:
  ExporterStats();

  // One finished probe of a configured target: whether the host listed its devices, its
  // duration and the number of series it exposed.
  void RecordProbe(const std::string& target, bool up, double seconds, size_t series);
  // One failure of a kind: a failed request of a probe ("timeout", "http", "connection"), a
  // profile that could not be resolved ("profile"), a refused target ("unknown_target").
  void RecordError(std::string_view kind);

  // The families of /metrics.
  std::vector<encode::MetricFamily> Metrics() const;

 private:
  struct TargetStats {
    double probes_up = 0;
    double probes_down = 0;
    double seconds = 0;
    double last_seconds = 0;
    double last_series = 0;
  };
  mutable std::mutex mu_;
  std::map<std::string, TargetStats> targets_;
  std::map<std::string, double, std::less<>> errors_;
  double start_time_ = 0;  // seconds since the epoch
};

}  // namespace tarn::cmd::exporter
