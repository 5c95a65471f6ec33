#include "cli/args.h"
#include "cmd/device/clients.h"
#include "cmd/device/cmd/confirm.h"
#include "cmd/device/cmd/idempotency.h"
#include "cmd/device/cmd/operation_wait.h"
#include "cmd/device/cmd/payload.h"
#include "cmd/device/cmd/resume_hint.h"
#include "cmd/device/commands.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/operation.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

struct CmdOptions {
  bool wait = false;
  bool yes = false;
  std::vector<std::string> set;
  bool dry_run = false;
};

Result<void> runCmd(const cmdutil::Factory& f, const std::string& device_id,
                    const std::string& command, const CmdOptions& opts, output::Streams& io) {
  // A bad --set item fails before the configuration or the network is touched.
  auto payload = CommandPayload(command, opts.set, opts.dry_run);
  if (!payload) return Fail(std::move(payload.error()));

  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));

  // A dry run changes nothing, so it needs no confirmation.
  if (!opts.yes && !opts.dry_run &&
      !confirm(io, commandPrompt(command, device_id, hosts->Clients()))) {
    return Fail("aborted");
  }

  const dm::DeviceCommand body{command, std::move(*payload)};
  auto submitted =
      hosts->Each([&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        // One key per host and run: a retry of this submission must not collide with another
        // host's operation, and a new run must start a new operation.
        const dm::ExecuteDeviceCommandParams params{idempotencyKey(f)};
        auto answer = client.ExecuteDeviceCommandWithResponse(ctx, device_id, params, body);
        // The host may have started the operation before its answer was lost: asked again with
        // the same key, it answers with that operation instead of starting a second one.
        if (!answer && answer.error().AnswerLost() && !ctx.Done()) {
          answer = client.ExecuteDeviceCommandWithResponse(ctx, device_id, params, body);
        }
        return FromResponse(std::move(answer), &dm::ExecuteDeviceCommandHTTPResponse::JSON202,
                            &dm::GetOperationResponse::Data);
      });

  if (opts.wait) {
    // Interrupted, the wait says how to pick up the operations still running.
    std::vector<std::string> resume;
    for (const auto& slot : submitted) {
      bool running = !slot.Err && !dm::IsTerminalOperationState(slot.Value.State);
      resume.push_back(running ? ResumeCommand(slot.Value.Id, slot.Profile) : "");
    }
    ResumeHint hint(std::move(resume));
    auto waited = waitForAll(*f.clock, *hosts, submitted, [&](size_t i) { hint.Ended(i); });
    return printOperations(io, waited, true);
  }
  return printOperations(io, submitted, false);
}

constexpr const char* kCmdLongHelp =
    R"(Submit an imperative command to a device on every addressed host.

A command always creates an operation on the host. With --wait the operation is followed until
it completes; otherwise "tarn device op get <operation_id>" shows it later. An interrupted
--wait says how to follow the operations still running ("tarn device op wait").

Every command asks for confirmation before it runs; --yes (-y) skips the prompt. --dry-run
previews the command's effect without changing anything, where the command supports it, and
needs no confirmation.

Built-in commands:
  power-on, power-off   switch a bay's power
  self-test             reserved; no device kind implements it yet
Any other name is forwarded to the device unchanged. Payload fields are added with repeated
--set key=value entries (e.g. --set test=long for a self-test variant). The host rejects a
command that the device does not advertise with CAPABILITY_NOT_SUPPORTED.)";

}  // namespace

std::unique_ptr<cli::Command> newCmdCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("cmd <device_id> <command>");
  cmd->short_help = "Submit an imperative device command";
  cmd->json = {cmdutil::ObjectOf<dm::Operation>().Note(
      "A host that failed is left out of the list and reported on standard error.")};
  cmd->long_help = kCmdLongHelp;
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(2));
  auto& opts = cmd->MakeOptions<CmdOptions>();
  cmd->Flags().Bool(&opts.wait, "wait", false,
                    "poll the operation until it reaches a terminal state");
  cmd->Flags().Bool(&opts.yes, "yes", false, "skip the confirmation prompt").Short('y');
  cmd->Flags().StringArray(&opts.set, "set", {},
                           "payload field sent to the device, e.g. --set duration_ms=500 "
                           "(repeatable)");
  cmd->Flags().Bool(&opts.dry_run, "dry-run", false,
                    "preview the command's effect without applying it, where the command "
                    "supports it (e.g. cleanup clean)");
  cmd->run = [&f, &opts](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runCmd(f, args.at(0), args.at(1), opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
