/*
 * Builds the identity document a host serves and the default identity values derived from its
 * listening address and seed.
 */
#include "sim/identity.h"

#include <fmt/format.h>

#include "encode/json_writer.h"

namespace tarn::sim {

Reply IdentityReply(const IdentityInfo& info, int gateway_port) {
  nlohmann::ordered_json doc = {{"device_name", info.device_name},
                                {"device_model", info.device_model},
                                {"hash", info.hash},
                                {"os_version", info.os_version},
                                {"initialized", info.initialized}};
  // Example: a gateway on 8080 adds "port": 8080; on 80 the key is left out.
  if (gateway_port != 80) doc["port"] = gateway_port;
  Reply reply;
  auto text = encode::WriteJSON(doc, 0);
  // Falls back to nlohmann's compact dump when the encoder returns nothing.
  reply.body = text ? *text : doc.dump();
  return reply;
}

IdentityInfo DefaultIdentity(const std::string& address, uint64_t seed) {
  IdentityInfo info;
  auto dot = address.rfind('.');
  std::string tail = dot == std::string::npos ? address : address.substr(dot + 1);
  info.device_name = "tarn-sim-" + tail;
  // FNV-1a over the address and the seed: stable across runs, different per address.
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](std::string_view text) {
    for (unsigned char c : text) {
      h ^= c;
      h *= 1099511628211ULL;
    }
  };
  mix(address);
  mix(std::to_string(seed));
  // Printed as 16 zero-padded lowercase hex digits.
  info.hash = fmt::format("{:016x}", h);
  return info;
}

}  // namespace tarn::sim
