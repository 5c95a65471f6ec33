#pragma once

// `device telemetry <id> --history --watch`: the history table as a live feed that polls one
// host at a fixed interval and appends the points that arrived since the last poll.

#include <map>
#include <string>
#include <vector>

#include "cmd/device/clients.h"
#include "cmd/device/telemetry/history_query.h"
#include "cmdutil/clock.h"
#include "core/duration.h"
#include "http/context.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// The rows of a later batch under the fixed metric columns: the point's local time, then per
// column the value with its mark against the last value shown for that metric (memory, which
// is updated), or "-" when the point lacks the metric (the memory then keeps the older value,
// so the next appearance compares with it). Metrics outside the columns are ignored.
std::vector<std::vector<std::string>> historyRowsAppending(
    const std::vector<dm::TelemetryPoint>& points, const std::vector<std::string>& columns,
    std::map<std::string, float>& memory);

// Runs the feed against the single client. Fails before anything is printed with more or
// fewer than one client, with json/yaml output, with bad window options or when the first
// fetch fails. Then writes the banner on io.err, prints the first window (the header comes with
// the first non-empty batch, which also fixes the columns), and on every tick of interval asks
// for the points after the latest one seen; a failed poll is reported on io.err and the next
// tick asks again. Returns (successfully) only when ctx ends; polls never overlap.
Result<void> watchTelemetryHistory(output::Streams& io, const http::Context& ctx,
                                   const cmdutil::Clock& clock,
                                   const std::vector<namedClient>& clients,
                                   const std::string& device_id, const HistoryOptions& opts,
                                   Duration interval);

}  // namespace tarn::cmd::device
