#include "cli/args.h"
#include "cmd/device/clients.h"
#include "cmd/device/commands.h"
#include "cmd/device/pretty.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

struct LsOptions {
  std::string kind;
  std::string state;
  std::string capability;
};

// Filters are passed through unchecked; an empty one is not sent.
dm::GetDevicesParams lsParams(const LsOptions& opts) {
  dm::GetDevicesParams params;
  if (!opts.kind.empty()) params.Kind = opts.kind;
  if (!opts.state.empty()) params.State = opts.state;
  if (!opts.capability.empty()) params.Capability = opts.capability;
  return params;
}

Result<void> runLs(cli::Command& cmd, const LsOptions& opts, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto clients = newClients(cmd, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  const dm::GetDevicesParams params = lsParams(opts);
  auto results = render::FanOut(*clients, clientProfile, [&](const namedClient& client) {
    return fromResponse(client.Client.GetDevicesWithResponse(ctx, params),
                        &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  });
  if (output::IsStructured())
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results);
  return render::Table(io, results, {"ID", "KIND", "NAME", "STATE", "CAPABILITIES"}, devicesToRows,
                       "No devices match.");
}

}  // namespace

std::unique_ptr<cli::Command> newLsCmd() {
  auto cmd = std::make_unique<cli::Command>("ls");
  cmd->aliases = {"list"};
  cmd->short_help = "List managed devices";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  auto& opts = cmd->MakeOptions<LsOptions>();
  cmd->Flags().String(&opts.kind, "kind", "", "filter by kind (backplane|fan|zone|bay|disk|gpu)");
  cmd->Flags().String(&opts.state, "state", "", "filter by state (online|degraded|offline|failed)");
  cmd->Flags().String(&opts.capability, "capability", "",
                      "filter by capability (telemetry|settings|power|self-test)");
  cmd->run = [&opts](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runLs(self, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
