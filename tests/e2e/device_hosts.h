#pragma once

// Simulated hosts and configuration files for the end-to-end tests of the device commands, and
// the fixture most of them share.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

namespace tarn::testsupport {

// A small machine whose tables are easy to read.
inline constexpr const char* kTwoDevices = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan, name: Rear fan, state: online}
    - {id: bay-0, kind: bay, state: degraded}
)";

// The rule the device commands print between the sections of two profiles.
inline const std::string kRule = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "─";
  return s;
}();

// The route of a device's current telemetry, for fault rules.
inline constexpr const char* kTelemetryRoute = "GET /v1/device_management/devices/fan-1/telemetry";

// A running tarn-sim with a logged-in session.
struct SimHost {
  std::unique_ptr<SimProcess> sim;
  std::string access_token;
  std::string refresh_token;
};

// Starts tarn-sim on address with the scenario (YAML text, empty for the default machine) and
// logs in as its user.
inline Result<SimHost> StartHost(const std::string& address, const std::string& scenario,
                                 std::vector<std::string> args = {}) {
  testsupport::ScratchDir dir("tarn-device-e2e-");
  if (!scenario.empty()) {
    args.push_back("--scenario");
    args.push_back(dir.WriteFile("scenario.yaml", scenario));
  }
  auto sim = SimProcess::Start({.address = address, .args = std::move(args)});
  if (!sim) return Fail(sim.error());
  httplib::Client client(address, (*sim)->GatewayPort());
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  nlohmann::json body = {{"username", "admin"}, {"password", "secret"}};
  auto res = client.Post("/v1/users/login", body.dump(), "application/json");
  if (!res || res->status != 200) return Fail("login at tarn-sim failed");
  auto token = nlohmann::json::parse(res->body)["data"]["token"];
  return SimHost{std::move(*sim), token.value("access_token", ""),
                 token.value("refresh_token", "")};
}

// A configuration file registering each host under its alias with its tokens (valid far into
// the future, so no renewal happens before a request), the first one active.
inline std::string ConfigFor(const std::vector<std::pair<std::string, const SimHost*>>& hosts) {
  std::string text = "current: " + hosts.front().first + "\nprofiles:\n";
  for (const auto& [alias, host] : hosts) {
    text += "    " + alias + ":\n";
    text += "        host: " + host->sim->GatewayURL() + "\n";
    text += "        token: " + host->access_token + "\n";
    text += "        refresh_token: " + host->refresh_token + "\n";
    text += "        token_expires_at: 2099-01-01T00:00:00Z\n";
  }
  return text;
}

inline constexpr const char* kConfigPath = ".config/tarn/config.yaml";

// Host a (the active profile) and, when asked for, host b, each a logged-in tarn-sim, registered
// in the configuration of a scratch home directory.
class DeviceHostsTest : public ::testing::Test {
 protected:
  // Starts host a on address_a with scenario_a and, unless address_b is null, host b on
  // address_b with scenario_b (scenario_a's machine when null); then writes the configuration.
  // A host that does not start fails the test.
  void StartHosts(const char* address_a, const char* address_b = nullptr,
                  const char* scenario_a = kTwoDevices, const char* scenario_b = nullptr) {
    auto a = StartHost(address_a, scenario_a);
    ASSERT_TRUE(a) << a.error().message();
    a_ = std::move(*a);
    std::vector<std::pair<std::string, const SimHost*>> hosts{{"a", &a_}};
    if (address_b) {
      auto b = StartHost(address_b, scenario_b ? scenario_b : scenario_a);
      ASSERT_TRUE(b) << b.error().message();
      b_ = std::move(*b);
      hosts.emplace_back("b", &b_);
    }
    home_.WriteFile(kConfigPath, ConfigFor(hosts), 0600);
  }

  ScratchDir home_;
  SimHost a_, b_;
};

}  // namespace tarn::testsupport
