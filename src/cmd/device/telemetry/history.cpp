#include "cmd/device/telemetry/history.h"

#include "cmd/device/telemetry/history_table.h"
#include "output/encode.h"
#include "output/table.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

using HistoryPoints = std::optional<std::vector<dm::TelemetryPoint>>;
using HistoryResults = std::vector<render::HostResult<HistoryPoints>>;

const std::vector<dm::TelemetryPoint>& pointsOf(const HistoryPoints& points) {
  static const std::vector<dm::TelemetryPoint> none;
  return points ? *points : none;
}

void printHistory(output::Streams& io, const std::vector<dm::TelemetryPoint>& points) {
  if (points.empty()) {
    *io.out << kNoHistoryPoints << '\n';
    io.out->flush();
    return;
  }
  HistoryTable table = historyColumns(points);
  output::Table(io, table.header, table.rows);
}

void printPerProfile(output::Streams& io, const HistoryResults& results) {
  bool first = true;
  for (const auto& result : results) {
    if (result.Err) continue;
    if (!first) *io.out << '\n';
    first = false;
    *io.out << "profile: " << result.Profile << '\n';
    printHistory(io, pointsOf(result.Value));
  }
  io.out->flush();
}

// The structured document's value for one host, written while its answer is decoded, so that
// neither the points nor a second copy of their text is held: the list of points (null when
// the answer had none), at the indent and depth the document puts it (render::JSONDepth).
Result<encode::JSONText> historyJSON(const http::Context& ctx,
                                     const dm::ClientWithResponses& client,
                                     const std::string& device_id,
                                     const dm::GetDeviceTelemetryHistoryParams& params, int indent,
                                     int depth) {
  encode::JSONStream out(indent, depth);
  api::codec::ListSink<dm::TelemetryPoint> points;
  points.start = [&] {
    out = encode::JSONStream(indent, depth);
    // Indented, the points take up to about twice the answer's bytes.
    out.Reserve(2 * points.text_bytes);
    out.BeginArray();
  };
  points.each = [&](const dm::TelemetryPoint& point) { api::codec::StreamJSON(out, point); };
  auto response = client.GetDeviceTelemetryHistoryEachWithResponse(ctx, device_id, params, points);
  if (!response) return Fail(std::move(response.error()));
  if (!response->JSON200) return Fail(apiError(&response->HTTPResponse, response->Body));
  if (!points.present) return encode::JSONText{"null"};
  out.EndArray();
  auto text = out.Take();
  if (!text) return Fail(std::move(text.error()));
  return encode::JSONText{std::move(*text)};
}

void printMerged(output::Streams& io, const HistoryResults& results) {
  std::vector<dm::TelemetryPoint> all;
  for (const auto& result : results) {
    if (result.Err) continue;
    const auto& points = pointsOf(result.Value);
    all.insert(all.end(), points.begin(), points.end());
  }
  const std::vector<std::string> columns = HistoryMetricNames(all);
  std::vector<std::string> header{"PROFILE", "TIME"};
  header.insert(header.end(), columns.begin(), columns.end());
  std::vector<std::vector<std::string>> rows;
  for (const auto& result : results) {
    if (result.Err) continue;
    const auto& points = pointsOf(result.Value);
    // Trends run within one host's points, never across hosts.
    const auto marks = pointTrends(points);
    for (size_t i = 0; i < points.size(); ++i) {
      std::vector<std::string> row{result.Profile};
      auto cells = HistoryRow(points[i], columns, &marks[i]);
      row.insert(row.end(), std::make_move_iterator(cells.begin()),
                 std::make_move_iterator(cells.end()));
      rows.push_back(std::move(row));
    }
  }
  if (rows.empty()) {
    *io.out << kNoHistoryPoints << '\n';
    io.out->flush();
    return;
  }
  output::Table(io, header, rows);
}

}  // namespace

Result<void> runTelemetryHistory(cli::Command& cmd, output::Streams& io, const Hosts& hosts,
                                 const std::string& device_id, const HistoryOptions& opts) {
  auto params = telemetryHistoryParams(opts.from, opts.to, opts.limit, opts.minutes, opts.order);
  if (!params) return Fail(std::move(params.error()));
  if (output::IsStructured(io)) {
    const int indent = output::DocumentIndent(io), depth = render::JSONDepth(hosts.Size());
    auto documents =
        hosts.Each([&](const http::Context& ctx, const dm::ClientWithResponses& client) {
          return historyJSON(ctx, client, device_id, *params, indent, depth);
        });
    return Show(cmd, io, documents, [](output::Streams&, const auto&) { return Ok(); });
  }
  HistoryResults results = hosts.Each([&](const http::Context& ctx,
                                          const dm::ClientWithResponses& client) {
    auto response = client.GetDeviceTelemetryHistoryWithResponse(ctx, device_id, *params);
    return FromResponse(std::move(response), &dm::GetDeviceTelemetryHistoryHTTPResponse::JSON200,
                        &dm::GetDeviceTelemetryHistoryResponse::Data);
  });
  auto human = [](output::Streams& io, const HistoryResults& results) -> Result<void> {
    if (results.size() == 1) {
      if (results.front().Err) return Fail(*results.front().Err);
      printHistory(io, pointsOf(results.front().Value));
      return Ok();
    }
    if (io.per_profile) {
      printPerProfile(io, results);
    } else {
      printMerged(io, results);
    }
    return render::ReportErrors(io, results);
  };
  return human(io, results);
}

}  // namespace tarn::cmd::device
