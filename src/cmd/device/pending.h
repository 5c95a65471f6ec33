#pragma once

#include "cli/command.h"

namespace tarn::cmd::device {

// The action of a subcommand that is registered but does not work yet.
inline Result<void> notImplementedYet(cli::Command&, const cli::Args&, output::Streams&) {
  return Fail("not implemented yet");
}

}  // namespace tarn::cmd::device
