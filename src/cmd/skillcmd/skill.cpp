/*
 * Assembles the skill command group from its help text and the install, update, status and
 * reference subcommands, all built from the one factory it receives.
 */
#include "cmd/skillcmd/skill.h"

#include "cmd/skillcmd/commands.h"
#include "cmd/skillcmd/reference.h"

namespace tarn::cmd::skillcmd {

std::unique_ptr<cli::Command> New(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("skill");
  cmd->short_help = "Install and update the tarn Agent Skill for coding agents";
  cmd->long_help =
      "The Agent Skill packages tarn usage knowledge (SKILL.md) for coding\n"
      "agents such as Claude Code and Codex. It is versioned by tarn release:\n"
      "every release republishes the skill on the distribution portal.";
  cmd->AddCommand(newInstallCmd(f));
  cmd->AddCommand(newUpdateCmd(f));
  cmd->AddCommand(newStatusCmd(f));
  // Reference is hidden, so help for the group lists only the other three.
  cmd->AddCommand(newReferenceCmd(f));
  return cmd;
}

}  // namespace tarn::cmd::skillcmd
