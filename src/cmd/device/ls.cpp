#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pretty.h"
#include "cmd/device/verb.h"
#include "cmdutil/usage.h"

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

Result<void> runLs(const cmdutil::Factory& f, cli::Command& cmd, const LsOptions& opts,
                   output::Streams& io) {
  const dm::GetDevicesParams params = lsParams(opts);
  return runVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return fromResponse(client.GetDevicesWithResponse(ctx, params),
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
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  auto& opts = cmd->MakeOptions<LsOptions>();
  cmd->Flags().String(&opts.kind, "kind", "", "filter by kind (backplane|fan|zone|bay|disk|gpu)");
  cmd->Flags().String(&opts.state, "state", "", "filter by state (online|degraded|offline|failed)");
  cmd->Flags().String(&opts.capability, "capability", "",
                      "filter by capability (telemetry|settings|power|self-test)");
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runLs(f, self, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
