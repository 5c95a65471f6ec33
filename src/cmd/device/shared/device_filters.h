#pragma once

// The device-list filters that "device ls" and "device status" share.

#include <string>
#include <string_view>

#include "api/device_management/params.h"
#include "cli/flag.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

struct DeviceFilters {
  std::string kind;
  std::string state;
  std::string capability;
};

// Binds --kind, --state and --capability to filters; help_suffix follows each help text.
void BindDeviceFilters(cli::FlagSet& flags, DeviceFilters& filters, std::string_view help_suffix);

// The query of the filters: passed through unchecked, an empty one not sent.
dm::GetDevicesParams DeviceFilterParams(const DeviceFilters& filters);

}  // namespace tarn::cmd::device
