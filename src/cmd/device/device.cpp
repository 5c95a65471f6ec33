#include "cmd/device/device.h"

#include "cmd/device/commands.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> New() {
  auto cmd = std::make_unique<cli::Command>("device");
  cmd->short_help = "TarnOS Device Management (devices, telemetry, settings, commands)";
  cmd->AddCommand(newLsCmd());
  cmd->AddCommand(newGetCmd());
  cmd->AddCommand(newStatusCmd());
  cmd->AddCommand(newTelemetryCmd());
  cmd->AddCommand(newSettingsCmd());
  cmd->AddCommand(newCmdCmd());
  cmd->AddCommand(newOpCmd());
  cmd->AddCommand(newSchemaCmd());
  cmd->AddCommand(newEventsCmd());
  cmd->AddCommand(newHealthCmd());
  return cmd;
}

}  // namespace tarn::cmd::device
