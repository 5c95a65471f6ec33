/*
 * Builds the "status" command on the shared verb skeleton. runStatus connects the addressed hosts
 * once, turns the filter flags into a list query and dispatches to runStatusAll or runStatusOne.
 * Both fan out through Hosts, so --parallel limits how many hosts run at once. Each collects one
 * statusBundle result per device and passes the list to renderStatus, which goes through Show for
 * json/yaml or builds a key-value view. Filters apply only when listing, so a device_id together
 * with any filter is refused.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/shared/device_filters.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/status/bundle.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

struct StatusOptions {
  DeviceFilters filters;
};

using StatusResults = std::vector<render::HostResult<statusBundle>>;

Result<void> renderStatus(cli::Command& cmd, output::Streams& io, const StatusResults& results) {
  // The human view binds io.color into statusPairs. Show never calls this lambda for structured
  // output.
  return Show(cmd, io, results, [](output::Streams& io, const StatusResults& results) {
    return render::KV(io, results,
                      [&](const statusBundle& bundle) { return statusPairs(io.color, bundle); });
  });
}

// The device on every host: the device fetch decides the host's result; the sections follow.
Result<void> runStatusOne(cli::Command& cmd, output::Streams& io, const Hosts& hosts,
                          const std::string& device_id) {
  // Each device fetch runs inside its host's call, so a missing or unreachable device fails only
  // that host's result.
  StatusResults results = hosts.Each(
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) -> Result<statusBundle> {
        auto device =
            FromResponse(client.GetDeviceWithResponse(ctx, device_id),
                         &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
        if (!device) return Fail(std::move(device.error()));
        return fetchStatusBundle(ctx, client, std::move(*device));
      });
  return renderStatus(cmd, io, results);
}

// Every listed device of every host, one result each, labelled by its id (or alias/id when
// several hosts are addressed); a failed listing is one failed result under the alias.
Result<void> runStatusAll(cli::Command& cmd, output::Streams& io, const Hosts& connected,
                          const dm::GetDevicesParams& params) {
  // One fan-out over the hosts (so --parallel applies), each yielding its devices' results.
  auto hosts = connected.EachNamed(
      [&](const http::Context& ctx, const namedClient& client) -> Result<StatusResults> {
        auto devices =
            FromResponse(client.Client.GetDevicesWithResponse(ctx, params),
                         &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
        // The error stays on the host's result; the flattening loop below turns it into one failed
        // entry under the alias.
        if (!devices) return Fail(std::move(devices.error()));
        StatusResults host;
        // A response without a device list gives the host an empty result set, not an error.
        if (!*devices) return host;
        for (dm::Device& device : **devices) {
          // Size counts addressed hosts, not devices: with one host the label is the id ("fan0"),
          // with two it is "lab/fan0".
          std::string label = connected.Size() == 1 ? device.Id : client.Profile + "/" + device.Id;
          // One host's bundles are fetched one device after another inside that host's task; only
          // the hosts themselves run in parallel.
          host.push_back({.Profile = std::move(label),
                          .Value = fetchStatusBundle(ctx, client.Client, std::move(device))});
        }
        return host;
      });
  StatusResults results;
  // Each returns results in host order, so the flattened list groups devices by host in the order
  // the hosts were addressed.
  for (auto& host : hosts) {
    if (host.Err) {
      results.push_back({.Profile = host.Profile, .Err = std::move(host.Err)});
      continue;
    }
    for (auto& result : host.Value) results.push_back(std::move(result));
  }
  // An empty list still renders a document in structured output; the human view prints a notice
  // and succeeds.
  if (output::IsStructured(io) || !results.empty()) return renderStatus(cmd, io, results);
  *io.out << "No managed devices found.\n";
  io.out->flush();
  return Ok();
}

Result<void> runStatus(const cmdutil::Factory& f, cli::Command& cmd, const StatusOptions& opts,
                       const cli::Args& args, output::Streams& io) {
  // Connect runs before the argument check, so a profile resolution error takes precedence over
  // the filter conflict.
  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));
  const dm::GetDevicesParams params = DeviceFilterParams(opts.filters);
  if (args.empty()) return runStatusAll(cmd, io, *hosts, params);
  if (params.Kind || params.State || params.Capability) {
    return Fail(
        "--kind/--state/--capability only apply when listing all devices; drop the device_id or "
        "the filters");
  }
  return runStatusOne(cmd, io, *hosts, args.front());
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
  cmd->json = {cmdutil::ObjectOf<statusBundle>().Note(
      "Without device_id every device is one result: one device on one host gives the bare "
      "object, more give envelopes whose `profile` is the device id (one host) or "
      "`<alias>/<device_id>` (several hosts).")};
  cmd->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  auto& opts = cmd->MakeOptions<StatusOptions>();
  BindDeviceFilters(cmd->Flags(), opts.filters, " — only when no device_id is given");
  // Captures f and opts by reference, so both must outlive the command's runs.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runStatus(f, self, opts, args, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
