/*
 * Registers an "events" subcommand that takes no arguments and ignores the Factory, and whose
 * action always fails with "not implemented yet".
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newEventsCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("events");
  cmd->short_help = "Query archived device events (fan stalls, disk failures, provider lifecycle)";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace tarn::cmd::device
