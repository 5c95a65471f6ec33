#pragma once

#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarn::testsupport {

// How to start a tarn-sim for a test.
struct SimOptions {
  std::string address = "127.0.0.2";  // a loopback address of its own per test
  int port = 0;                       // gateway port; 0 lets the simulator pick a free one
  int identity_port = 9527;
  std::string user = "admin";
  std::string password = "secret";
  std::vector<std::string> args =
      {};                   // further options: --scenario f.yaml, --token-lifetime 2, ...
  std::string portal = {};  // portal mode: serve this directory on port
};

// A tarn-sim child process (TARN_SIM_BIN). Start returns once the simulator announced that it
// listens (or fails after a bounded wait); the destructor stops it with SIGTERM.
class SimProcess {
 public:
  static Result<std::unique_ptr<SimProcess>> Start(SimOptions options);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& address() const { return options_.address; }
  int GatewayPort() const { return gateway_port_; }
  int IdentityPort() const { return identity_port_; }
  // "http://127.0.0.2:18080": the host URL as a profile stores it.
  std::string GatewayURL() const;
  std::string IdentityURL() const;
  const SimOptions& options() const { return options_; }

  // Logs in with the configured user and returns the access token.
  Result<std::string> Login() const;

  // Calls a /_sim/ control endpoint (on the identity port, which never moves) and returns the
  // answer's "data"; a status of 400 or above is an error carrying the answer's message.
  Result<nlohmann::json> Control(const std::string& method, const std::string& path,
                                 const nlohmann::json& body = nullptr) const;
  // Adds a fault rule, e.g. {"route": "GET /v1/device_management/devices", "status": 503,
  // "count": 2} or {"route": "*", "delay_ms": 500} or {"route": "GET /", "listener":
  // "identity", "close": true}.
  Result<void> InjectFault(const nlohmann::json& rule) const;
  Result<void> ClearFaults() const;
  // Expires every access token (and refresh token with refresh_too).
  Result<void> ExpireTokens(bool refresh_too = false) const;
  // Moves the gateway to port; the identity endpoint announces the new port.
  Result<void> MoveGateway(int port);
  // The requests the host saw (oldest first), without credentials.
  Result<nlohmann::json> Requests() const;
  Result<void> ClearRequests() const;
  Result<void> SetDeviceState(const std::string& id, const std::string& state) const;

  // Stops the simulator with SIGTERM (SIGKILL after 5 s) and returns its exit status, or -1
  // when it died of a signal. Stopping twice is harmless.
  int Stop();
  // Everything the simulator wrote on stderr so far (its request log with --log).
  std::string Stderr() const;

 private:
  SimProcess() = default;

  SimOptions options_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string stderr_path_;
  int gateway_port_ = 0;
  int identity_port_ = 0;
  int exit_status_ = -1;
};

}  // namespace tarn::testsupport
