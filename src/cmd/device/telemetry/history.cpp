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

// One host's answer, known to decode, held as its text: the document's value for the host is
// written by decoding the text again straight into the document (WriteJSON), so that neither
// the points nor their written text is ever held whole. list is the occurrence of the list of
// points that counts (the last of duplicated members), 0 when the answer has none (null). When
// that list is canonical (already as the points are written, but for the layout), canonical
// is its text, copied instead.
struct HistoryAnswer {
  std::string text;
  size_t list = 0;
  size_t canonical_at = 0;
  size_t canonical_size = 0;

  void WriteJSON(encode::JSONStream& out) const {
    if (list == 0) {
      out.Null();
      return;
    }
    if (canonical_size != 0) {
      out.Compact(std::string_view(text).substr(canonical_at, canonical_size));
      return;
    }
    api::codec::ListSink<dm::TelemetryPoint> points;
    size_t lists = 0;
    points.start = [&] {
      if (++lists == list) out.BeginArray();
    };
    points.each = [&](const dm::TelemetryPoint& point) {
      if (lists == list) api::codec::StreamJSON(out, point);
    };
    // The text decoded before, so it decodes again, to the same points.
    (void)api::codec::FromJSONTextEach<&dm::GetDeviceTelemetryHistoryResponse::Data,
                                       dm::GetDeviceTelemetryHistoryResponse>(text, points);
    out.EndArray();
  }
};

// Fetches a host's history and checks that the answer decodes, holding none of its points: a
// cheap check without decoding them (check_only), or the full decode when that check is unsure.
Result<HistoryAnswer> checkedHistory(const http::Context& ctx,
                                     const dm::ClientWithResponses& client,
                                     const std::string& device_id,
                                     const dm::GetDeviceTelemetryHistoryParams& params) {
  api::codec::ListSink<dm::TelemetryPoint> points{.check_only = true};
  size_t lists = 0;
  points.start = [&] { ++lists; };
  points.each = [](const dm::TelemetryPoint&) {};
  auto response = client.GetDeviceTelemetryHistoryEachWithResponse(ctx, device_id, params, points);
  if (!response) return Fail(std::move(response.error()));
  if (!response->JSON200) return Fail(apiError(&response->HTTPResponse, response->Body));
  return HistoryAnswer{.text = std::move(response->Body),
                       .list = points.present ? lists : 0,
                       .canonical_at = points.canonical_at,
                       .canonical_size = points.canonical_size};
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
    auto answers = hosts.Each([&](const http::Context& ctx, const dm::ClientWithResponses& client) {
      return checkedHistory(ctx, client, device_id, *params);
    });
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, answers, 0, /*in_chunks=*/true);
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
