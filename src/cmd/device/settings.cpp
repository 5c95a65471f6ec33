/*
 * Registers a "settings" command that accepts no arguments, attaches no children, and has an
 * action that always fails with "not implemented yet".
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newSettingsCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("settings");
  cmd->short_help = "Get or update a device's declarative desired state";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace tarn::cmd::device
