#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"

namespace tarn::cmd {

// Builds the root command: its texts, the six global flags (persistent, so they are accepted
// before or after any subcommand name), the pre-run hook that validates --output and stores the
// output settings, and the groups auth, device, skill and update. `version` returns the stamped
// version alone ("0.2.7"), for update. The caller sets the root's `version` text.
std::unique_ptr<cli::Command> NewRootCmd(std::function<std::string()> version);

}  // namespace tarn::cmd
