#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "sim/clock.h"
#include "sim/device_service.h"
#include "sim/faults.h"
#include "sim/identity.h"
#include "sim/users.h"
#include "sim/wire.h"

namespace tarn::sim {

struct HostConfig {
  IdentityInfo identity;
  std::vector<UserAccount> users;
  TokenPolicy tokens;
  DeviceServiceOptions devices;
  int gateway_port = 80;
  int identity_port = 9527;
  // Portal mode when set: the portal listener serves this directory and nothing else.
  std::string portal_root;
  std::vector<FaultRule> faults;
};

// What the host remembers of a request, for tests that ask what was sent. Credentials never
// go in: only whether a token came and how it fared, and no body of the user service.
struct RequestRecord {
  std::string listener;
  std::string method;
  std::string path;
  std::string query;
  int status = 0;
  std::string content_type;
  std::string idempotency_key;
  std::string auth;  // "missing", "invalid", "expired", "valid"
  bool bearer = false;
  std::string body;
};

// A simulated TarnOS host: identity endpoint, user service, device-management service, the
// /_sim/ control endpoints and the fault rules in front of them. Handle is called from the
// server's worker threads.
class Host {
 public:
  Host(HostConfig config, Machine machine, Clock clock);

  // Answers one request, applying any matching fault rule (which may sleep for its delay).
  Reply Handle(const Request& request);

  // Installed by the server: rebinds the gateway to another port.
  void SetGatewayMover(std::function<Result<void>(int port)> mover) { mover_ = std::move(mover); }
  int GatewayPort() const { return gateway_port_.load(); }
  void SetGatewayPort(int port) { gateway_port_.store(port); }
  // Wakes every delayed request so the server can stop promptly.
  void Stop();

  UserService& users() { return users_; }
  DeviceService& Devices() { return devices_; }
  FaultBook& faults() { return faults_; }
  const HostConfig& config() const { return config_; }

 private:
  Reply dispatch(const Request& request, AuthState& auth);
  Reply control(const Request& request);
  void record(const Request& request, const Reply& reply, AuthState auth);
  // Sleeps up to ms, or less when the host stops.
  void pause(int ms);

  HostConfig config_;
  Clock clock_;
  UserService users_;
  DeviceService devices_;
  FaultBook faults_;
  std::atomic<int> gateway_port_;
  std::function<Result<void>(int)> mover_;

  std::mutex log_mu_;
  std::deque<RequestRecord> log_;

  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
};

// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopback(std::string_view address);

}  // namespace tarn::sim
