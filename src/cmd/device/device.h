#pragma once

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::device {

// The "device" group: the device-management commands.
std::unique_ptr<cli::Command> New(cmdutil::Factory& f);

}  // namespace tarn::cmd::device
