#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd {

// Builds the root command: its texts, the global flags (persistent, so they are accepted
// before or after any subcommand name), the pre-run hook that validates --output, --parallel and
// --debug, stores the output and fan-out settings and starts the HTTP trace, and the groups auth,
// device, skill and update. The global options are bound to f.globals, which must outlive the
// tree. The caller sets the root's `version` text.
std::unique_ptr<cli::Command> NewRootCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd
