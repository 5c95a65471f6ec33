#pragma once

#include <memory>

#include "cli/command.h"

namespace tarn::cmd::device {

// The "device" group: the device-management commands.
std::unique_ptr<cli::Command> New();

}  // namespace tarn::cmd::device
