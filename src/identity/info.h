#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::identity {

// The identity document a TarnOS host serves on its identity port.
struct Info {
  std::string DeviceName;    // "device_name"
  std::string DeviceModel;   // "device_model", required non-empty by Probe
  std::string Hash;          // "hash", required non-empty by Probe
  std::string OSVersion;     // "os_version"
  bool Initialized = false;  // "initialized"
  std::optional<int> Port;   // "port": the gateway's port when it is not the default
};

// Decodes the first JSON value of body into an Info; whatever follows it is not read. Members
// not listed above are ignored; a missing or null member keeps its default. A member of the
// wrong type (a port written as text, a name as a number) is an error, as are a port outside
// 0 to 65535 and a first value that is not an object.
Result<Info> DecodeInfo(std::string_view body);

}  // namespace tarn::identity
