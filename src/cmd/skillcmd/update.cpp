/*
 * Declares update as the install-like command under the name update, with its own help line.
 */
#include "cmd/skillcmd/commands.h"

namespace tarn::cmd::skillcmd {

std::unique_ptr<cli::Command> newUpdateCmd(cmdutil::Factory& f) {
  return newInstallLikeCmd(f, "update", "Update the installed skill to the latest release");
}

}  // namespace tarn::cmd::skillcmd
