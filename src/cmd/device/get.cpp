/*
 * Implements "device get <device_id>". RunVerb fetches the device from each addressed host,
 * keeping the Data of a JSON200 reply, and prints each result as key/value pairs built by
 * deviceToPairs.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/device.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

Result<void> runGet(const cmdutil::Factory& f, cli::Command& cmd, const std::string& device_id,
                    output::Streams& io) {
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return FromResponse(client.GetDeviceWithResponse(ctx, device_id),
                            &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        // The renderer receives the output streams so that deviceToPairs can use io.color.
        return render::KV(
            io, results, [&](const dm::Device& device) { return deviceToPairs(io.color, device); });
      });
}

}  // namespace

std::unique_ptr<cli::Command> newGetCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("get <device_id>");
  cmd->short_help = "Get one managed device";
  cmd->json = {cmdutil::ObjectOf<dm::Device>()};
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = [&f](cli::Command& self, const cli::Args& args, output::Streams& io) {
    // ExactArgs(1) admits exactly one argument, which is passed on unchanged as the device id.
    return runGet(f, self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
