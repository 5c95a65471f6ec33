/*
 * Builds the "auth" group command from the factory and adds the login, logout, list, switch,
 * status and group subcommands in that order.
 */
#include "cmd/auth/auth.h"

#include "cmd/auth/commands.h"

namespace tarn::cmd::auth {

std::unique_ptr<cli::Command> New(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("auth");
  cmd->short_help = "Manage TarnOS host identities";
  cmd->AddCommand(newLoginCmd(f));
  cmd->AddCommand(newLogoutCmd(f));
  cmd->AddCommand(newListCmd(f));
  cmd->AddCommand(newSwitchCmd(f));
  cmd->AddCommand(newStatusCmd(f));
  cmd->AddCommand(newGroupCmd(f));
  return cmd;
}

}  // namespace tarn::cmd::auth
