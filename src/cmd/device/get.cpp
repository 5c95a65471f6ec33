#include "cli/args.h"
#include "cmd/device/clients.h"
#include "cmd/device/commands.h"
#include "cmd/device/pretty.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

Result<void> runGet(cli::Command& cmd, const std::string& device_id, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto clients = newClients(cmd, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  auto results = render::FanOut(*clients, clientProfile, [&](const namedClient& client) {
    return fromResponse(client.Client.GetDeviceWithResponse(ctx, device_id),
                        &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
  });
  if (output::IsStructured())
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results);
  return render::KV(io, results, deviceToPairs);
}

}  // namespace

std::unique_ptr<cli::Command> newGetCmd() {
  auto cmd = std::make_unique<cli::Command>("get <device_id>");
  cmd->short_help = "Get one managed device";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = [](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runGet(self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
