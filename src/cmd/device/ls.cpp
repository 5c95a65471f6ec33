#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/shared/device_filters.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/device.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

using DeviceRows = output::Rows;

// One host's table rows, made while its answer is decoded: each device is read into one reused
// record and only its row is kept, its cells added to the rows' one buffer, so a long list is
// never held as records. Errors are those of decoding the whole list.
Result<DeviceRows> deviceRows(const http::Context& ctx, const dm::ClientWithResponses& client,
                              const dm::GetDevicesParams& params) {
  DeviceRows rows;
  api::codec::ListSink<dm::Device> devices{.open_members_unused = true};  // rows hold no detail
  devices.start = [&] { rows.clear(); };  // a later "data" replaces an earlier one
  devices.each = [&](const dm::Device& device) { addDeviceRow(rows, device); };
  auto response = client.GetDevicesEachWithResponse(ctx, params, devices);
  if (!response) return Fail(std::move(response.error()));
  if (!response->JSON200) return Fail(apiError(&response->HTTPResponse, response->Body));
  if (!devices.present) rows.clear();  // the last "data" was null
  return rows;
}

Result<void> runLs(const cmdutil::Factory& f, cli::Command& cmd, const DeviceFilters& opts,
                   output::Streams& io) {
  const dm::GetDevicesParams params = DeviceFilterParams(opts);
  if (output::IsStructured(io)) {
    return RunVerb(
        f, cmd, io,
        [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
          return FromResponse(client.GetDevicesWithResponse(ctx, params),
                              &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
        },
        [](output::Streams&, const auto&) { return Ok(); });
  }
  // Rows have no structured form: the table is the only way they are shown.
  auto results = CallEach(f, http::Context::Background(),
                          [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
                            return deviceRows(ctx, client, params);
                          });
  if (!results) return Fail(std::move(results.error()));
  return render::Table(
      io, *results, {"ID", "KIND", "NAME", "STATE", "CAPABILITIES"},
      [](const DeviceRows& rows) -> const DeviceRows& { return rows; }, "No devices match.");
}

}  // namespace

std::unique_ptr<cli::Command> newLsCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("ls");
  cmd->aliases = {"list"};
  cmd->short_help = "List managed devices";
  cmd->json = {cmdutil::ListOf<dm::Device>()};
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  auto& opts = cmd->MakeOptions<DeviceFilters>();
  BindDeviceFilters(cmd->Flags(), opts, "");
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runLs(f, self, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
