#pragma once

// The constructors of the device subcommands, one per file, wired by New (device.cpp).

#include <memory>

#include "cli/command.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> newLsCmd();
std::unique_ptr<cli::Command> newGetCmd();
std::unique_ptr<cli::Command> newStatusCmd();
std::unique_ptr<cli::Command> newTelemetryCmd();
std::unique_ptr<cli::Command> newSettingsCmd();
std::unique_ptr<cli::Command> newCmdCmd();
std::unique_ptr<cli::Command> newOpCmd();
std::unique_ptr<cli::Command> newSchemaCmd();
std::unique_ptr<cli::Command> newEventsCmd();
std::unique_ptr<cli::Command> newHealthCmd();

}  // namespace tarn::cmd::device
