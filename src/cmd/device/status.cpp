#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("status [device_id]");
  cmd->short_help =
      "Combined identity, live telemetry and settings view for one device, or every device";
  cmd->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace tarn::cmd::device
