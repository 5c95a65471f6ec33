#pragma once

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::app {

// The run's settings from the root's global options (f.globals, as parsed), which of them
// root's command line gave, and the environment through f.Getenv (TARN_DEBUG,
// TARN_REQUEST_TIMEOUT, TARN_STALL_TIMEOUT); the colour decision already taken is kept. Fails on
// an invalid --output, --parallel, --debug or --request-timeout value or duration variable, and
// on --jq with -o table or yaml (--jq alone sets the output to json; its program is compiled by
// the pre-run hook, not here).
Result<cmdutil::RunSettings> ReadRunSettings(const cmdutil::Factory& f, const cli::Command& root);

}  // namespace tarn::app
