#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "config/lock.h"
#include "http/transport.h"

namespace tarn::config {

// Finds the port a host's gateway listens on: (context, host name) -> port, or nullopt.
using PortProbe = std::function<std::optional<int>(const http::Context&, const std::string&)>;

// Asks the host's identity endpoint (1-second limit, sent with client) which port its gateway
// listens on; found when the probe succeeds and announces a port that is present and not 0.
std::optional<int> probeGatewayPort(const http::Client& client, const http::Context& ctx,
                                    const std::string& host_name);

// Keeps a registered host working after its gateway moved to another port: a request that
// cannot reach the host is repeated once on the port the host announces, that port is used for
// the rest of the run, and the profile's stored host is rewritten to it in the configuration
// file at config_path. A certificate that was not accepted is no reason to try another port.
class portFallbackTransport : public http::Transport {
 public:
  portFallbackTransport(http::TransportPtr base, PortProbe probe, std::string profile,
                        std::string config_path, LockWaitNotice lock_wait = nullptr)
      : base(std::move(base)),
        probe(std::move(probe)),
        profile(std::move(profile)),
        config_path(std::move(config_path)),
        lock_wait(std::move(lock_wait)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  std::optional<int> cachedPort(const std::string& host_name);
  void rememberPort(const std::string& url, int port);

  http::TransportPtr base;
  PortProbe probe;
  std::string profile;
  std::string config_path;
  LockWaitNotice lock_wait;
  std::mutex mu;                     // guards fixed only, never held across I/O
  std::map<std::string, int> fixed;  // host name -> learnt port
};

}  // namespace tarn::config
