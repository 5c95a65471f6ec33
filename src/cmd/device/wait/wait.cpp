// "device wait": the command. The operation waits of "device cmd --wait" live in
// cmd/operation_wait.cpp.
#include <chrono>

#include "api/codec/json_codec.h"
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/wait/condition.h"
#include "cmd/device/wait/poll.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// The defaults are 5 minutes and 2 seconds; the flags registered in newWaitCmd overwrite them.
struct WaitOptions {
  std::string for_expr;
  Duration timeout = std::chrono::minutes(5);
  Duration interval = std::chrono::seconds(2);
};

// What a host showed when its condition held.
struct WaitMet {
  std::string DeviceId;
  std::string Condition;
  std::string Seen;
};

constexpr auto JSONMembers(api::codec::Tag<WaitMet>) {
  using R = WaitMet;
  // The JSON object has device_id, condition and seen in that order, all required; the same record
  // describes the --json shape.
  return api::codec::Record<R>("WaitMet",                                         //
                               api::codec::Required("device_id", &R::DeviceId),   //
                               api::codec::Required("condition", &R::Condition),  //
                               api::codec::Required("seen", &R::Seen));
}
nlohmann::ordered_json ToJSON(const WaitMet& met) { return api::codec::ToJSON(met); }

// "fan-1 met temperature_c<45 (temperature_c=42.5)"
std::string metLine(const WaitMet& met) {
  // Each line ends in a newline; the several-profile view puts "<profile>: " in front.
  return met.DeviceId + " met " + met.Condition + " (" + met.Seen + ")\n";
}

// A state condition fetches the device and any other subject fetches its telemetry. A request
// error becomes the look's error, which PollUntilMet records as last_error and retries at the next
// interval.
Result<WaitObservation> look(const http::Context& ctx, const dm::ClientWithResponses& client,
                             const std::string& device_id, const WaitCondition& cond) {
  if (cond.OnState()) {
    auto device = FromResponse(client.GetDeviceWithResponse(ctx, device_id),
                               &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
    if (!device) return Fail(std::move(device.error()));
    return ObserveState(cond, *device);
  }
  auto telemetry = FromResponse(client.GetDeviceTelemetryWithResponse(ctx, device_id),
                                &dm::GetDeviceTelemetryHTTPResponse::JSON200,
                                &dm::GetDeviceTelemetryResponse::Data);
  if (!telemetry) return Fail(std::move(telemetry.error()));
  return ObserveTelemetry(cond, *telemetry);
}

Result<void> runWait(const cmdutil::Factory& f, cli::Command& cmd, const std::string& device_id,
                     const WaitOptions& opts, output::Streams& io) {
  // Checked before parsing, so a missing flag gets its own message with examples.
  if (opts.for_expr.empty()) {
    return Fail("--for is required, e.g. --for state=online or --for temperature_c<45");
  }
  auto cond = ParseWaitCondition(opts.for_expr);
  if (!cond) return Fail(std::move(cond.error()));
  // Both limits are checked before any host is contacted.
  if (opts.timeout <= Duration::zero()) return Fail("--timeout must be positive");
  if (opts.interval <= Duration::zero()) return Fail("--interval must be positive");

  // The time limit bounds every exchange too, so a host that never answers cannot hold the
  // command past it.
  http::Context ctx = http::Context::Background().WithTimeout(
      std::chrono::duration_cast<std::chrono::milliseconds>(opts.timeout));
  // Connect receives the same time-limited ctx as the polling.
  auto connected = Hosts::Connect(f, ctx);
  if (!connected) return Fail(std::move(connected.error()));
  const std::vector<namedClient>& clients = connected->Clients();

  // The look index is the client index, so hosts[i] lines up with clients[i] and its profile
  // below.
  std::vector<HostWait> hosts =
      PollUntilMet(*f.clock, ctx, clients.size(),
                   [&](size_t i) { return look(ctx, clients[i].Client, device_id, *cond); },
                   {opts.timeout, opts.interval, f.settings.Limit(1)});

  std::vector<render::HostResult<WaitMet>> results;
  for (size_t i = 0; i < hosts.size(); ++i) {
    render::HostResult<WaitMet> result;
    result.Profile = clients[i].Profile;
    // A host that did not meet the condition becomes that profile's error, carrying what it last
    // showed.
    if (hosts[i].met) {
      result.Value = {device_id, cond->text, hosts[i].seen};
    } else {
      result.Err = WaitTimeoutError(hosts[i], *cond, device_id, opts.timeout);
    }
    results.push_back(std::move(result));
  }
  // One profile prints its metLine alone; several print one "profile: " line for each success, and
  // failures are left to the render layer.
  return Show(cmd, io, results, [](output::Streams& io, const auto& results) {
    return render::Render(
        io, results, [&](const WaitMet& met) { *io.out << metLine(met); },
        [&](const std::vector<render::HostResult<WaitMet>>& list) {
          for (const auto& result : list) {
            if (!result.Err) *io.out << result.Profile << ": " << metLine(result.Value);
          }
          io.out->flush();
        });
  });
}

constexpr const char* kWaitLongHelp =
    R"(Wait until a condition on a device holds on every addressed host.

The condition is the device's state (state=online, state!=offline) or one of its telemetry
metrics compared with a number (temperature_c<45, fan_rpm>=1200; operators = != < <= > >=).
Every host is looked at right away, then every --interval until the condition has held there
once. When it has held on every host the command prints what each showed and succeeds; when
--timeout passes first it fails and says, for each host still waiting, what it last showed.
A host that does not answer is asked again at the next interval.)";

}  // namespace

std::unique_ptr<cli::Command> newWaitCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("wait <device_id>");
  cmd->short_help = "Wait until a device's state or a telemetry metric meets a condition";
  cmd->json = {cmdutil::ObjectOf<WaitMet>()};
  cmd->long_help = kWaitLongHelp;
  cmd->example =
      "  tarn device wait bay-2 --for state=online --timeout 2m\n"
      "  tarn device wait fan-8086:1001-i2c0-69 --for 'temperature_c<45' --profile a,b";
  // Exactly one positional argument, the device id, with usage shown on a wrong count.
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  auto& opts = cmd->MakeOptions<WaitOptions>();
  cmd->Flags().String(&opts.for_expr, "for", "",
                      "the condition: state=<state>, state!=<state> or <metric><op><number>");
  cmd->Flags().Duration(&opts.timeout, "timeout", opts.timeout,
                        "give up after this long (exit status 1)");
  cmd->Flags().Duration(&opts.interval, "interval", opts.interval, "time between looks");
  // opts is the object the flags write into, read here by reference when the command runs.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runWait(f, self, args.at(0), opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
