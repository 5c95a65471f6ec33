/*
 * Declares the factories of the device command tree: each takes the shared cmdutil::Factory and
 * returns a new Command as a unique_ptr, which the parent then owns through AddCommand.
 */
#pragma once

// The constructors of the device subcommands, one per file, wired by New (device.cpp).

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::device {

// Commands that talk to a host capture the Factory by reference in their run action, so the
// Factory has to outlive every command built here.
std::unique_ptr<cli::Command> newLsCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newGetCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newTelemetryCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSettingsCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newCmdCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newOpCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSchemaCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newEventsCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newHealthCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newWaitCmd(cmdutil::Factory& f);

// The children of "settings", wired by newSettingsCmd.
std::unique_ptr<cli::Command> newSettingsGetCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSettingsPatchCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSettingsEditCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSettingsDescribeCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newSettingsDiffCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd::device
