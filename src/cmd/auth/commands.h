#pragma once

// The subcommands of the "auth" group, one file each; auth.cpp wires them in this order.
#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::auth {

std::unique_ptr<cli::Command> newLoginCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newLogoutCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newListCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSwitchCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newGroupCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd::auth
