/*
 * Builds the "auth group" parent command. It does no work of its own and only carries the set, rm
 * and ls subcommands, each built from the same Factory reference.
 */
#include "cmd/auth/group/group.h"

#include "cmd/auth/commands.h"

namespace tarn::cmd::auth {

std::unique_ptr<cli::Command> newGroupCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("group");
  cmd->short_help = "Name groups of registered hosts for --profile @<group>";
  cmd->long_help =
      "Name groups of registered hosts. \"--profile @<group>\" addresses every host of a group, "
      "and\n\"--profile all\" every registered host; both mix with plain aliases "
      "(--profile lab1,@rack2).\nGroups are kept in groups.yaml beside the configuration file.";
  cmd->AddCommand(newGroupSetCmd(f));
  cmd->AddCommand(newGroupRmCmd(f));
  cmd->AddCommand(newGroupLsCmd(f));
  return cmd;
}

}  // namespace tarn::cmd::auth
