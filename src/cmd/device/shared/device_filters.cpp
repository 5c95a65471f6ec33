/*
 * Binds the device-list filter flags to a DeviceFilters and turns the filled struct into a list
 * query. The binding happens when the command is set up, and the params are read after the flags
 * are parsed.
 */
#include "cmd/device/shared/device_filters.h"

namespace tarn::cmd::device {

void BindDeviceFilters(cli::FlagSet& flags, DeviceFilters& filters, std::string_view help_suffix) {
  auto help = [&](std::string_view text) { return std::string(text) + std::string(help_suffix); };
  flags.String(&filters.kind, "kind", "", help("filter by kind (backplane|fan|zone|bay|disk|gpu)"));
  flags.String(&filters.state, "state", "",
               help("filter by state (online|degraded|offline|failed)"));
  flags.String(&filters.capability, "capability", "",
               help("filter by capability (telemetry|settings|power|self-test)"));
}

dm::GetDevicesParams DeviceFilterParams(const DeviceFilters& filters) {
  dm::GetDevicesParams params;
  // An empty value leaves the field unset, so callers can test the fields to tell whether any
  // filter was given.
  if (!filters.kind.empty()) params.Kind = filters.kind;
  if (!filters.state.empty()) params.State = filters.state;
  if (!filters.capability.empty()) params.Capability = filters.capability;
  return params;
}

}  // namespace tarn::cmd::device
