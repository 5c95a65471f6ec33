/*
 * Fetches a device's history window from each host, pairs it with units taken from the telemetry
 * schema the device advertises, and prints one sparkline plot per window. The window query is
 * built once and shared by all hosts. A host's units are looked up only after its window arrives,
 * so a failed history fetch makes no further calls for that host.
 */
#include "cmd/device/telemetry/plot.h"

#include <map>

#include "cmd/device/telemetry/history_plot.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// One host's fetched points with the units found for their metrics; the map is empty when no units
// could be had.
struct PlotWindow {
  std::vector<dm::TelemetryPoint> points;
  std::map<std::string, std::string> units;  // metric name to unit
};

// The units of the device's metrics from the telemetry schema it advertises; none when the
// device, its capability or the schema cannot be had.
std::map<std::string, std::string> metricUnits(const http::Context& ctx,
                                               const dm::ClientWithResponses& client,
                                               const std::string& device_id) {
  std::map<std::string, std::string> units;
  auto device = FromResponse(client.GetDeviceWithResponse(ctx, device_id),
                             &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
  if (!device || !device->Capabilities) return units;
  // Only the first telemetry capability that names a schema is consulted, because every path
  // through the loop body after the name check returns.
  for (const auto& capability : *device->Capabilities) {
    if (capability.Name != "telemetry" || !capability.Schema) continue;
    auto schema = FromResponse(client.GetTelemetrySchemaWithResponse(ctx, *capability.Schema),
                               &dm::GetTelemetrySchemaHTTPResponse::JSON200,
                               &dm::GetTelemetrySchemaResponse::Data);
    // A failed schema fetch yields no units at all, so this host is plotted with an empty unit
    // map.
    if (!schema || !schema->Metrics) return units;
    for (const auto& metric : *schema->Metrics) {
      // Metrics without a unit get no entry.
      if (metric.Unit) units[metric.Name] = *metric.Unit;
    }
    return units;
  }
  return units;
}

void printPlot(output::Streams& io, const PlotWindow& window, bool unicode) {
  if (window.points.empty()) {
    *io.out << kNoHistoryPoints << '\n';
  } else {
    *io.out << HistoryPlot(window.points, window.units, unicode);
  }
  // Flushed per window, so each plot reaches the stream as soon as it is printed.
  io.out->flush();
}

}  // namespace

Result<void> RunTelemetryPlot(output::Streams& io, const Hosts& hosts, const std::string& device_id,
                              const HistoryOptions& opts, bool unicode) {
  auto params = telemetryHistoryParams(opts.from, opts.to, opts.limit, opts.minutes, opts.order);
  // An invalid window ends the command before any host is contacted.
  if (!params) return Fail(std::move(params.error()));
  auto results = hosts.Each(
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) -> Result<PlotWindow> {
        auto points =
            FromResponse(client.GetDeviceTelemetryHistoryWithResponse(ctx, device_id, *params),
                         &dm::GetDeviceTelemetryHistoryHTTPResponse::JSON200,
                         &dm::GetDeviceTelemetryHistoryResponse::Data);
        if (!points) return Fail(std::move(points.error()));
        // A successful response without points gives an empty window, which is printed as the
        // no-points message.
        return PlotWindow{points->value_or(std::vector<dm::TelemetryPoint>{}),
                          metricUnits(ctx, client, device_id)};
      });
  return render::Render(
      io, results, [&](const PlotWindow& window) { printPlot(io, window, unicode); },
      [&](const std::vector<render::HostResult<PlotWindow>>& list) {
        bool first = true;
        for (const auto& result : list) {
          // Failed hosts get no header and no plot here.
          if (result.Err) continue;
          render::profileHeader(io, first, result.Profile);
          printPlot(io, result.Value, unicode);
        }
      });
}

}  // namespace tarn::cmd::device
