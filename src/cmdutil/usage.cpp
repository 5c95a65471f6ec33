/*
 * Wraps an argument validator so that a failing check also prints the command's usage; its result
 * passes through unchanged.
 */
#include "cmdutil/usage.h"

namespace tarn::cmdutil {

cli::ArgsValidator WithUsageOnError(cli::ArgsValidator validator) {
  return
      [validator = std::move(validator)](cli::Command& cmd, const cli::Args& args) -> Result<void> {
        Result<void> checked = validator(cmd, args);
        if (!checked) *cmd.IO().err << cmd.UsageString() << "\n";
        return checked;
      };
}

}  // namespace tarn::cmdutil
