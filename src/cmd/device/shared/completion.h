#pragma once

// Live shell completion for the device commands: device ids and schema ids asked of the hosts
// that the command line addresses.

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::device {

// Gives every command under `group` the completion its arguments call for, read from its use
// line and flags: a first argument named <device_id> (or [device_id]) completes with the ids of
// the devices on the addressed hosts, <schema_id> with the telemetry schema ids they advertise,
// and a --schema flag under "settings" with their settings schema ids. The hosts are asked with
// the global options already on the line, within a short time limit and without any prompt;
// nothing is offered when none answers.
void AddCompletions(cmdutil::Factory& f, cli::Command& group);

}  // namespace tarn::cmd::device
