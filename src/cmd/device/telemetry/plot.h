#pragma once

// `device telemetry <id> --history --plot`: the history window of every addressed host drawn as
// one sparkline per metric.

#include <string>
#include <vector>

#include "cmd/device/skeleton.h"
#include "cmd/device/telemetry/history_query.h"
#include "http/context.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// Builds the query (its errors end the command before any call), then per host in order
// fetches the window and, for the units, the telemetry schema the device advertises (a host
// whose schema cannot be had is plotted without units), and prints the plot of each window
// (historyPlot), or "No history points in the window.": alone for one host, under a profile
// header per successful host for several, after which failed hosts are reported.
Result<void> runTelemetryPlot(output::Streams& io, const Hosts& hosts, const std::string& device_id,
                              const HistoryOptions& opts, bool unicode);

}  // namespace tarn::cmd::device
