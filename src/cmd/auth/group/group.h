#pragma once

// The subcommands of "auth group", one per file, wired by newGroupCmd (group.cpp).

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::auth {

std::unique_ptr<cli::Command> newGroupSetCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newGroupRmCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newGroupLsCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd::auth
