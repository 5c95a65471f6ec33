/*
 * Builds the "status" command, which shows one device, or every listed device, with its telemetry
 * and settings sections. runStatus builds the clients, turns the flags into a list query and
 * dispatches. With no argument, runStatusAll lists each host's devices, one host after another,
 * and fetches a bundle per device. With a device_id, runStatusOne fetches that device on every
 * host through render::FanOut. Both hand their result list to renderStatus, which chooses
 * structured or key-value output.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/status_bundle.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// Filled by the flag bindings in newStatusCmd; an empty string means the filter was not given.
struct StatusOptions {
  std::string kind;
  std::string state;
  std::string capability;
};

using StatusResults = std::vector<render::HostResult<statusBundle>>;

Result<void> renderStatus(cli::Command& cmd, output::Streams& io, const StatusResults& results) {
  if (output::IsStructured()) {
    // In structured output, the callback lets render::JSON silence the command's "Error:" line
    // when a host failed.
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results);
  }
  return render::KV(io, results, statusPairs);
}

// The device on every host: the device fetch decides the host's result; the sections follow.
Result<void> runStatusOne(cli::Command& cmd, output::Streams& io, const http::Context& ctx,
                          const std::vector<namedClient>& clients, const std::string& device_id) {
  StatusResults results = render::FanOut(
      clients, clientProfile, [&](const namedClient& client) -> Result<statusBundle> {
        // A failed device fetch fails the whole host result. Failures of the section fetches only
        // land inside the bundle.
        auto device =
            fromResponse(client.Client.GetDeviceWithResponse(ctx, device_id),
                         &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
        if (!device) return Fail(std::move(device.error()));
        return fetchStatusBundle(ctx, client.Client, std::move(*device));
      });
  return renderStatus(cmd, io, results);
}

// Every listed device of every host, one result each, labelled by its id (or alias/id when
// several hosts are addressed); a failed listing is one failed result under the alias.
Result<void> runStatusAll(cli::Command& cmd, output::Streams& io, const http::Context& ctx,
                          const std::vector<namedClient>& clients,
                          const dm::GetDevicesParams& params) {
  StatusResults results;
  for (const namedClient& client : clients) {
    auto devices =
        fromResponse(client.Client.GetDevicesWithResponse(ctx, params),
                     &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
    if (!devices) {
      // A listing failure becomes one failed result named by the host alias, and the loop moves on
      // to the next host.
      results.push_back({.Profile = client.Profile, .Err = std::move(devices.error())});
      continue;
    }
    // A response without a device list contributes nothing, the same as an empty list.
    if (!*devices) continue;
    for (dm::Device& device : **devices) {
      // With one host the label is the bare id. With several it is prefixed: profile lab and
      // device fan0 give "lab/fan0", so ids repeated across hosts stay distinct.
      std::string label = clients.size() == 1 ? device.Id : client.Profile + "/" + device.Id;
      results.push_back({.Profile = std::move(label),
                         .Value = fetchStatusBundle(ctx, client.Client, std::move(device))});
    }
  }
  // Structured output renders even an empty list, so scripts still get a document; only the human
  // view prints the fallback line.
  if (output::IsStructured() || !results.empty()) return renderStatus(cmd, io, results);
  *io.out << "No managed devices found.\n";
  io.out->flush();
  return Ok();
}

Result<void> runStatus(const cmdutil::Factory& f, cli::Command& cmd, const StatusOptions& opts,
                       const cli::Args& args, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto clients = newClients(f, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  dm::GetDevicesParams params;
  if (!opts.kind.empty()) params.Kind = opts.kind;
  if (!opts.state.empty()) params.State = opts.state;
  if (!opts.capability.empty()) params.Capability = opts.capability;
  if (args.empty()) return runStatusAll(cmd, io, ctx, *clients, params);
  // A device_id combined with filters is refused rather than ignored. The check runs after the
  // clients are built, so a resolution error is reported first.
  if (params.Kind || params.State || params.Capability) {
    return Fail(
        "--kind/--state/--capability only apply when listing all devices; drop the device_id or "
        "the filters");
  }
  return runStatusOne(cmd, io, ctx, *clients, args.front());
}

}  // namespace

std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("status [device_id]");
  cmd->short_help =
      "Combined identity, live telemetry and settings view for one device, or every device";
  cmd->long_help =
      "Combined identity, live telemetry and settings view for one device, or every device.\n"
      "\n"
      "Fuses \"device get\", \"device telemetry\" and \"device settings get\" into one view per\n"
      "device, fetching only the sections that the device's advertised capabilities support: a\n"
      "bay, for example, shows identity, state and detail only, with no telemetry or settings\n"
      "section. With no device_id it summarizes every managed device, optionally narrowed by\n"
      "the same filters that \"device ls\" accepts.";
  cmd->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  auto& opts = cmd->MakeOptions<StatusOptions>();
  cmd->Flags().String(&opts.kind, "kind", "",
                      "filter by kind (backplane|fan|zone|bay|disk|gpu) — only when no device_id "
                      "is given");
  cmd->Flags().String(&opts.state, "state", "",
                      "filter by state (online|degraded|offline|failed) — only when no device_id "
                      "is given");
  cmd->Flags().String(&opts.capability, "capability", "",
                      "filter by capability (telemetry|settings|power|self-test) — only when no "
                      "device_id is given");
  // The run lambda captures f and opts by reference, so both must outlive every run of the
  // command.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runStatus(f, self, opts, args, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
