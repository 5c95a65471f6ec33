#include "cmd/auth/auth.h"

namespace tarn::cmd::auth {

std::unique_ptr<cli::Command> New() {
  auto cmd = std::make_unique<cli::Command>("auth");
  cmd->short_help = "Manage TarnOS host identities";
  return cmd;
}

}  // namespace tarn::cmd::auth
