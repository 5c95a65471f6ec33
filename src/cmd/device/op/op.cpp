/*
 * Builds the "device op" group, also reachable as "operation", and attaches its get, cancel and
 * wait children, each built from the same Factory.
 */
#include "cmd/device/op/op.h"

#include "cmd/device/commands.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newOpCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("op");
  cmd->aliases = {"operation"};
  cmd->short_help = "Inspect or cancel command operations";
  cmd->AddCommand(newOpGetCmd(f));
  cmd->AddCommand(newOpCancelCmd(f));
  cmd->AddCommand(newOpWaitCmd(f));
  return cmd;
}

}  // namespace tarn::cmd::device
