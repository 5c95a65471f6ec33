#pragma once

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::app {

// The run's settings from the root's global options (f.globals, as parsed), which of them
// root's command line gave, and the environment through f.Getenv (TARN_DEBUG); the colour
// decision already taken is kept. Fails on an invalid --output, --parallel or --debug value.
Result<cmdutil::RunSettings> ReadRunSettings(const cmdutil::Factory& f, const cli::Command& root);

}  // namespace tarn::app
