#pragma once

#include <string>

#include "sim/wire.h"

namespace tarn::sim {

// What the host says about itself on its identity port.
struct IdentityInfo {
  std::string device_name;
  std::string device_model = "TarnBox S8";
  std::string hash;
  std::string os_version = "3.4.1";
  bool initialized = true;
};

// The identity document: the fields above and, when the gateway is not on port 80, "port".
Reply IdentityReply(const IdentityInfo& info, int gateway_port);

// Defaults derived from the listening address, so hosts side by side tell themselves apart:
// "tarn-sim-2" and a stable hash for 127.0.0.2.
IdentityInfo DefaultIdentity(const std::string& address, uint64_t seed);

}  // namespace tarn::sim
