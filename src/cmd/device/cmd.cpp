/*
 * Builds the cmd subcommand, which takes exactly a device id and a command name, and runs it
 * through notImplementedYet.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newCmdCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("cmd <device_id> <command>");
  cmd->short_help = "Submit an imperative device command";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(2));
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace tarn::cmd::device
