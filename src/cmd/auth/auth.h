#pragma once

#include <memory>

#include "cli/command.h"

namespace tarn::cmd::auth {

// The "auth" group: registering, selecting and checking hosts.
std::unique_ptr<cli::Command> New();

}  // namespace tarn::cmd::auth
