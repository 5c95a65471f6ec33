#include "cmd/skillcmd/skill.h"

namespace tarn::cmd::skillcmd {

std::unique_ptr<cli::Command> New(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("skill");
  cmd->short_help = "Install and update the tarn Agent Skill for coding agents";
  return cmd;
}

}  // namespace tarn::cmd::skillcmd
