#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/shared/device_filters.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/device.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

Result<void> runLs(const cmdutil::Factory& f, cli::Command& cmd, const DeviceFilters& opts,
                   output::Streams& io) {
  const dm::GetDevicesParams params = DeviceFilterParams(opts);
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return FromResponse(client.GetDevicesWithResponse(ctx, params),
                            &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        return render::Table(io, results, {"ID", "KIND", "NAME", "STATE", "CAPABILITIES"},
                             devicesToRows, "No devices match.");
      });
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
