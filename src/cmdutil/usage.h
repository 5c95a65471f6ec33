#pragma once

#include "cli/command.h"

namespace tarn::cmdutil {

// Wraps a positional-argument check so that, when it fails, the command's usage text and a
// blank line go to standard error before the (unchanged) error is returned.
cli::ArgsValidator WithUsageOnError(cli::ArgsValidator validator);

}  // namespace tarn::cmdutil
