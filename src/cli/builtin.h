#pragma once

#include "cli/command.h"

namespace tarn::cli {

// Adds the standard commands to a root that has subcommands, unless already there: "help
// [command]", "completion" with one subcommand per shell (bash, zsh, fish, powershell), and the
// hidden "__complete" that the completion scripts call back for candidates.
void AddDefaultCommands(Command& root);

}  // namespace tarn::cli
