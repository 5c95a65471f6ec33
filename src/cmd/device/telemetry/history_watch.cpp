/*
 * Polls one host's telemetry history and appends new rows to a live table. watchTelemetryHistory
 * rejects every setup but one client with plain table output, fetches the first window with the
 * full query, and then on each tick asks only for points after the newest time seen. HistoryFeed
 * holds the state between polls: the writer, the columns fixed by the first non-empty batch, the
 * last value of each metric for trend marks, and the latest time. Failed later polls are reported
 * and polling goes on until the ticker stops.
 */
#include "cmd/device/telemetry/history_watch.h"

#include <optional>

#include "cmd/device/telemetry/history_table.h"
#include "cmd/device/telemetry/history_watch_writer.h"
#include "cmdutil/ticker.h"
#include "core/rfc3339.h"
#include "core/strings.h"
#include "output/color.h"
#include "output/encode.h"

namespace tarn::cmd::device {

namespace {

using Points = std::vector<dm::TelemetryPoint>;

// The instant one nanosecond after t, so the next poll starts past the latest point seen.
Time justAfter(Time t) {
  // Example: a time with nanos 999999999 becomes the next whole second with nanos 0.
  if (++t.nanos == 1'000'000'000) {
    t.nanos = 0;
    ++t.unix_seconds;
  }
  return t;
}

Result<Points> fetchHistory(const namedClient& client, const http::Context& ctx,
                            const std::string& device_id,
                            const dm::GetDeviceTelemetryHistoryParams& params) {
  auto points =
      FromResponse(client.Client.GetDeviceTelemetryHistoryWithResponse(ctx, device_id, params),
                   &dm::GetDeviceTelemetryHistoryHTTPResponse::JSON200,
                   &dm::GetDeviceTelemetryHistoryResponse::Data);
  if (!points) return Fail(std::move(points.error()));
  // A successful answer without data counts as an empty batch.
  return points->value_or(Points{});
}

// What the feed remembers between polls.
class HistoryFeed {
 public:
  // Seeded from --from when given, else from a default Time.
  explicit HistoryFeed(Time latest) : latest_(latest) {}

  const Time& latest() const { return latest_; }

  void ingest(output::Streams& io, const Points& points) {
    // Empty batches print nothing, so the header waits for the first batch that has points.
    if (points.empty()) return;
    if (!writer_) {
      start(io, points);
    } else {
      // Later batches are printed only under the columns fixed at start; metric names first seen
      // later get no column.
      writer_->print(io, historyRowsAppending(points, columns_, memory_));
    }
    for (const auto& point : points) {
      // The maximum over the batch, so the list order of the answer does not matter.
      if (point.Time > latest_) latest_ = point.Time;
    }
  }

 private:
  // The first non-empty batch prints the header and fixes the columns for good.
  void start(output::Streams& io, const Points& points) {
    HistoryTable table = historyColumns(points);
    // The columns drop the leading TIME header cell.
    columns_.assign(table.header.begin() + 1, table.header.end());
    writer_.emplace();
    // Column widths are seeded from the header cells, counted in code points.
    for (const auto& cell : table.header) writer_->widths.push_back(CodePointCount(cell));
    // The header is printed as the first row of the same batch.
    table.rows.insert(table.rows.begin(), table.header);
    writer_->print(io, table.rows);
    for (const auto& point : points) {
      if (!point.Metrics) continue;
      // Each metric keeps the value of the last point in list order that carries it, as the base
      // for the marks of the next batch.
      for (const auto& [name, value] : *point.Metrics) memory_[name] = value;
    }
  }

  std::optional<historyWatchWriter> writer_;
  std::vector<std::string> columns_;
  std::map<std::string, float> memory_;
  Time latest_;
};

}  // namespace

// Each value is marked against the remembered one and then replaces it, so consecutive points
// chain. A point lacking a metric leaves its remembered value in place.
std::vector<std::vector<std::string>> historyRowsAppending(
    const std::vector<dm::TelemetryPoint>& points, const std::vector<std::string>& columns,
    std::map<std::string, float>& memory) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& point : points) {
    std::map<std::string, std::string> marks;
    if (point.Metrics) {
      for (const auto& name : columns) {
        auto value = point.Metrics->find(name);
        if (value == point.Metrics->end()) continue;
        if (auto seen = memory.find(name); seen != memory.end()) {
          marks[name] = std::string(TrendMark(seen->second, value->second));
        }
        memory[name] = value->second;
      }
    }
    rows.push_back(HistoryRow(point, columns, &marks));
  }
  return rows;
}

Result<void> watchTelemetryHistory(output::Streams& io, const http::Context& ctx,
                                   const cmdutil::Clock& clock,
                                   const std::vector<namedClient>& clients,
                                   const std::string& device_id, const HistoryOptions& opts,
                                   Duration interval) {
  // All these checks fail before any request is sent.
  if (clients.size() != 1) {
    return Fail(Error::Format("--watch requires exactly one profile, got {}", clients.size()));
  }
  if (io.filter) return Fail("--watch doesn't support --jq (it always prints a live table)");
  if (output::IsStructured(io)) {
    return Fail("--watch doesn't support -o json (it always prints a live table)");
  }
  auto params = telemetryHistoryParams(opts.from, opts.to, opts.limit, opts.minutes, opts.order);
  if (!params) return Fail(std::move(params.error()));
  const namedClient& client = clients.front();
  auto first = fetchHistory(client, ctx, device_id, *params);
  // A failing first fetch ends the command, unlike failures on later polls.
  if (!first) return Fail(std::move(first.error()));

  HistoryFeed feed(params->From.value_or(Time{}));
  *io.err << "Watching " << device_id << " telemetry history every " << FormatDuration(interval)
          << " (Ctrl+C to stop)...\n";
  io.err->flush();
  feed.ingest(io, *first);

  cmdutil::Ticker ticker(clock, interval);
  while (ticker.Wait(ctx)) {
    // Later polls send only From, so the limit, order, --to and --minutes apply to the first
    // window alone.
    dm::GetDeviceTelemetryHistoryParams since;
    since.From = justAfter(feed.latest());
    auto batch = fetchHistory(client, ctx, device_id, since);
    if (!batch) {
      *io.err << io.color.Red("error:") << ' ' << batch.error().message() << '\n';
      io.err->flush();
      // The latest time is unchanged, so the next tick asks for the same range again.
      continue;
    }
    feed.ingest(io, *batch);
  }
  return Ok();
}

}  // namespace tarn::cmd::device
