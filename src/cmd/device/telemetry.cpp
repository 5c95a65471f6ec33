/*
 * Builds the `telemetry <device_id>` command, whose argument check accepts exactly one argument
 * and is wrapped by WithUsageOnError.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newTelemetryCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("telemetry <device_id>");
  cmd->short_help = "Get current observed state, or recent history with --history";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace tarn::cmd::device
