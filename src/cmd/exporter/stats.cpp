/*
 * Keeps the exporter's own counters and turns them, with the process's resource figures, into
 * metric families for /metrics. RecordProbe and RecordError update per-target and per-kind totals
 * under mu_, so probes on several threads can record at the same time. Metrics copies those totals
 * under the same lock, then reads CPU time, memory, descriptors and limits without the lock from
 * getrusage, getrlimit and /proc/self. The process figures are read fresh on each call rather than
 * stored.
 */
#include "cmd/exporter/stats.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tarn::cmd::exporter {

namespace {

using encode::MetricFamily;
using encode::MetricType;

// Resident and virtual memory from /proc/self/stat, in bytes; zero when unreadable.
void processMemory(double* resident, double* virtual_bytes) {
  // The command name in parentheses may contain spaces or ')' itself, so fields are counted only
  // after the last ')'.
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return;
  // close + 2 skips the ')' and the space after it, so the first word read is field 3, the state.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the command name: state is field 3; vsize is field 23 and rss field 24.
  for (int number = 3; number <= 24 && fields >> field; ++number) {
    if (number == 23) *virtual_bytes = std::strtod(field.c_str(), nullptr);
    if (number == 24) {
      *resident = std::strtod(field.c_str(), nullptr) * static_cast<double>(sysconf(_SC_PAGESIZE));
    }
  }
}

double openFiles() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  double count = 0;
  while (const dirent* entry = readdir(dir)) {
    // Skips the "." and ".." entries, and any other name starting with a dot.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // For example, with only stdin, stdout and stderr open, the listing shows four entries including
  // the one opendir holds, which gives 3.
  return count - 1;  // the directory's own descriptor
}

MetricFamily ownFamily(std::string name, std::string help, MetricType type, std::string unit = "") {
  return MetricFamily{std::move(name), std::move(help), type, std::move(unit), {}};
}

}  // namespace

// Wall-clock seconds since the epoch, fraction included, taken once when the stats object is
// built.
ExporterStats::ExporterStats()
    : start_time_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                      .count()) {}

void ExporterStats::RecordProbe(const std::string& target, bool up, double seconds, size_t series) {
  std::lock_guard lock(mu_);
  // A target's entry appears at its first recorded probe and has no samples before that. Durations
  // add up: probes of 0.5 and 0.25 seconds leave seconds at 0.75 and last_seconds at 0.25.
  TargetStats& stats = targets_[target];
  (up ? stats.probes_up : stats.probes_down) += 1;
  stats.seconds += seconds;
  stats.last_seconds = seconds;
  stats.last_series = static_cast<double>(series);
}

void ExporterStats::RecordError(std::string_view kind) {
  std::lock_guard lock(mu_);
  auto it = errors_.find(kind);
  // Looking up first means a std::string is built only the first time a kind is seen.
  if (it == errors_.end()) it = errors_.emplace(std::string(kind), 0).first;
  it->second += 1;
}

std::vector<encode::MetricFamily> ExporterStats::Metrics() const {
  std::vector<MetricFamily> out;
  MetricFamily probes =
      ownFamily("tarn_exporter_probes", "Probes per target, by whether the host listed its devices",
                MetricType::kCounter);
  MetricFamily seconds =
      ownFamily("tarn_exporter_probe_duration_seconds", "Time spent probing each target",
                MetricType::kCounter, "seconds");
  MetricFamily last_seconds =
      ownFamily("tarn_exporter_last_probe_duration_seconds",
                "Duration of the last probe of each target", MetricType::kGauge, "seconds");
  MetricFamily series =
      ownFamily("tarn_exporter_last_probe_series", "Series the last probe of each target exposed",
                MetricType::kGauge);
  MetricFamily errors = ownFamily(
      "tarn_exporter_errors", "Failed requests and refused probes by kind", MetricType::kCounter);
  {
    // The lock covers only copying the totals; the process figures below are read after it is
    // released.
    std::lock_guard lock(mu_);
    for (const auto& [target, stats] : targets_) {
      // Every target that has been probed gets both result samples, including a count of zero.
      probes.samples.push_back({{{"target", target}, {"result", "success"}}, stats.probes_up});
      probes.samples.push_back({{{"target", target}, {"result", "failure"}}, stats.probes_down});
      seconds.samples.push_back({{{"target", target}}, stats.seconds});
      last_seconds.samples.push_back({{{"target", target}}, stats.last_seconds});
      series.samples.push_back({{{"target", target}}, stats.last_series});
    }
    for (const auto& [kind, count] : errors_) errors.samples.push_back({{{"kind", kind}}, count});
  }
  out.push_back(std::move(probes));
  out.push_back(std::move(seconds));
  out.push_back(std::move(last_seconds));
  out.push_back(std::move(series));
  out.push_back(std::move(errors));

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are summed separately: 1 s and 600000 µs of user time plus 0 s and
  // 500000 µs of system time give 1 + 1.1 = 2.1.
  double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  double resident = 0;
  double virtual_bytes = 0;
  processMemory(&resident, &virtual_bytes);
  rlimit files{};
  // The structs start zeroed, so a failed getrusage or getrlimit call leaves its figures at 0.
  getrlimit(RLIMIT_NOFILE, &files);

  MetricFamily cpu_family = ownFamily("process_cpu_seconds", "Total user and system CPU time spent",
                                      MetricType::kCounter, "seconds");
  cpu_family.samples.push_back({{}, cpu});
  MetricFamily rss = ownFamily("process_resident_memory_bytes", "Resident memory size",
                               MetricType::kGauge, "bytes");
  rss.samples.push_back({{}, resident});
  MetricFamily vsize =
      ownFamily("process_virtual_memory_bytes", "Virtual memory size", MetricType::kGauge, "bytes");
  vsize.samples.push_back({{}, virtual_bytes});
  MetricFamily fds = ownFamily("process_open_fds", "Open file descriptors", MetricType::kGauge);
  fds.samples.push_back({{}, openFiles()});
  MetricFamily max_fds =
      ownFamily("process_max_fds", "Maximum number of open file descriptors", MetricType::kGauge);
  // Reports the soft limit, the one the process is actually held to.
  max_fds.samples.push_back({{}, static_cast<double>(files.rlim_cur)});
  MetricFamily start =
      ownFamily("process_start_time_seconds", "Start time of the exporter since the epoch",
                MetricType::kGauge, "seconds");
  start.samples.push_back({{}, start_time_});
  out.push_back(std::move(cpu_family));
  out.push_back(std::move(rss));
  out.push_back(std::move(vsize));
  out.push_back(std::move(fds));
  out.push_back(std::move(max_fds));
  out.push_back(std::move(start));
  return out;
}

}  // namespace tarn::cmd::exporter
