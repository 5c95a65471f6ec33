#pragma once

// The subcommands of "device op", one per file, wired by newOpCmd (op.cpp).

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newOpGetCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newOpCancelCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newOpWaitCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd::device
