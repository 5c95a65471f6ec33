#pragma once

// `device telemetry <id> --history`: a window of past samples from every addressed host.

#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/telemetry/history_query.h"
#include "http/context.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// Builds the query (its errors end the command before any call), fetches the window from each
// client in order, then prints the structured document, or per host the history table (or "No
// history points in the window."): one table for one host; with several hosts, one headed
// block each under the per-profile setting, otherwise one merged table with PROFILE and TIME
// columns and the union of the metrics. Failed hosts are then reported on standard error.
Result<void> runTelemetryHistory(cli::Command& cmd, output::Streams& io, const Hosts& hosts,
                                 const std::string& device_id, const HistoryOptions& opts);

}  // namespace tarn::cmd::device
