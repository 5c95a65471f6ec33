#include "cmd/device/device.h"

namespace tarn::cmd::device {

std::unique_ptr<cli::Command> New() {
  auto cmd = std::make_unique<cli::Command>("device");
  cmd->short_help = "TarnOS Device Management (devices, telemetry, settings, commands)";
  return cmd;
}

}  // namespace tarn::cmd::device
