#pragma once

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::skillcmd {

// The "skill" group: installs and updates the agent skill for coding agents.
std::unique_ptr<cli::Command> New(cmdutil::Factory& f);

}  // namespace tarn::cmd::skillcmd
