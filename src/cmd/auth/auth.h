#pragma once

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::auth {

// The "auth" group: registering, selecting and checking hosts.
std::unique_ptr<cli::Command> New(cmdutil::Factory& f);

}  // namespace tarn::cmd::auth
