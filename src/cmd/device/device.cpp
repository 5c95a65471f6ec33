/*
 * Builds the "device" command group by creating the parent and attaching, in a fixed order, each
 * subcommand built from the same Factory, then adding shell completions.
 */
#include "cmd/device/device.h"

#include "cmd/device/commands.h"
#include "cmd/device/shared/completion.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> New(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("device");
  cmd->short_help = "TarnOS Device Management (devices, telemetry, settings, commands)";
  cmd->AddCommand(newLsCmd(f));
  cmd->AddCommand(newGetCmd(f));
  cmd->AddCommand(newStatusCmd(f));
  cmd->AddCommand(newTelemetryCmd(f));
  cmd->AddCommand(newSettingsCmd(f));
  cmd->AddCommand(newCmdCmd(f));
  cmd->AddCommand(newOpCmd(f));
  cmd->AddCommand(newSchemaCmd(f));
  cmd->AddCommand(newEventsCmd(f));
  cmd->AddCommand(newHealthCmd(f));
  cmd->AddCommand(newWaitCmd(f));
  // Called last, when the group already holds every child attached above.
  AddCompletions(f, *cmd);
  return cmd;
}

}  // namespace tarn::cmd::device
