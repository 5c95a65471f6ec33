/*
 * Groups the get, patch, edit, describe and diff subcommands under `settings`, giving each the
 * same Factory.
 */
#include "cmd/device/commands.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newSettingsCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("settings");
  cmd->short_help = "Get or update a device's declarative desired state";
  cmd->AddCommand(newSettingsGetCmd(f));
  cmd->AddCommand(newSettingsPatchCmd(f));
  cmd->AddCommand(newSettingsEditCmd(f));
  cmd->AddCommand(newSettingsDescribeCmd(f));
  cmd->AddCommand(newSettingsDiffCmd(f));
  return cmd;
}

}  // namespace tarn::cmd::device
