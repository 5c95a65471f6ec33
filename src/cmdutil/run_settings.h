#pragma once

#include <optional>
#include <string>

#include "http/exchange_limits.h"

namespace tarn::cmdutil {

// The settings of one run, made once from the global options and the environment before the
// command's action runs, then only read. Nothing here is process-wide: two runs in one process
// (the exporter's concurrent probes) each have their own.
struct RunSettings {
  std::string output = "table";  // "table", "json" or "yaml"
  bool per_profile = false;      // --per-profile
  // --parallel when given on the command line: how many hosts one fan-out asks at once. Absent,
  // a device fan-out asks one host after the other, and the checks and waits that are
  // concurrent by nature (auth status --all, operation waits) run all at once.
  std::optional<int> parallel;
  bool color = false;  // standard output is a terminal and NO_COLOR is unset or empty
  int debug = 0;       // 0, or the trace level of --debug / TARN_DEBUG (1 or 2)
  // --insecure when given on the command line (true or false); absent, a profile's stored
  // setting applies.
  std::optional<bool> insecure;
  // How long every HTTP exchange of the run may go on: --request-timeout (or
  // TARN_REQUEST_TIMEOUT) as the total, and the stall time.
  http::ExchangeLimits exchange_limits;
  // --jq when given: the jq program that every JSON document of the run goes through (the
  // output is then "json").
  std::optional<std::string> jq;

  // How many of count tasks a fan-out runs at once: --parallel, or default_limit without it.
  int Limit(int default_limit) const { return parallel.value_or(default_limit); }
};

}  // namespace tarn::cmdutil
