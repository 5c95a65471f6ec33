// How device commands reach a host: the Authorization header, the token renewal after a 401
// and the gateway that moved to another port.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/fake_server.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

// TARN_TOKEN must be sent exactly as given, including its "Bearer " prefix.
TEST(DeviceTransportTest, TokenIsSentVerbatimAndOnlyWhenSet) {
  auto server = FakeServer::Start("127.0.0.209", 0);
  ASSERT_TRUE(server) << server.error().message();
  (*server)->Handle("GET", "/v1/device_management/health", [](const auto&, auto& res) {
    res.set_content(R"({"message":"fine"})", "application/json");
  });
  ScratchDir home;
  auto with = RunTarn({.args = {"device", "health", "--host", (*server)->URL() + "/"},
                       .env = {{"TARN_TOKEN", "Bearer abc.def"}},
                       .home = home.Path()});
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_EQ(with.out, "fine\n");
  auto without =
      RunTarn({.args = {"device", "health", "--host", (*server)->URL()}, .home = home.Path()});
  EXPECT_EQ(without.exit_code, 0) << without.err;

  auto requests = (*server)->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/device_management/health");
  auto auth = requests[0].headers.equal_range("Authorization");
  ASSERT_NE(auth.first, auth.second);
  EXPECT_EQ(auth.first->second, "Bearer abc.def");
  // Without TARN_TOKEN, no Authorization header is sent at all.
  EXPECT_EQ(requests[1].headers.count("Authorization"), 0u);
}

TEST(DeviceTransportTest, RefusedTokenIsRenewedSavedAndTheRequestRepeated) {
  auto host = StartHost("127.0.0.210", kTwoDevices);
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  // The profile config is written with mode 0600.
  home.WriteFile(kConfigPath, ConfigFor({{"nas", &*host}}), 0600);
  ASSERT_TRUE(host->sim->ExpireTokens());
  // Expiring the tokens first and then clearing the log leaves only this run's requests in it.
  ASSERT_TRUE(host->sim->ClearRequests());

  auto ls = RunTarn({.args = {"device", "ls", "--kind", "fan"}, .home = home.Path()});
  EXPECT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_NE(ls.out.find("fan-1"), std::string::npos) << ls.out;
  std::string config = home.ReadFile(kConfigPath);
  // Both stored tokens must have been replaced by the renewed ones.
  EXPECT_EQ(config.find(host->access_token), std::string::npos) << "token not replaced";
  EXPECT_EQ(config.find(host->refresh_token), std::string::npos) << "refresh token not replaced";

  auto seen = host->sim->Requests();
  ASSERT_TRUE(seen);
  std::vector<std::string> trail;
  for (const auto& r : *seen)
    trail.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() + " " +
                    std::to_string(r["status"].get<int>()));
  // The trail is: the 401, one refresh, and then the same listing repeated successfully.
  EXPECT_EQ(trail, (std::vector<std::string>{"GET /v1/device_management/devices 401",
                                             "POST /v1/users/refresh 200",
                                             "GET /v1/device_management/devices 200"}));
  // The repeated request keeps the original kind=fan query.
  EXPECT_EQ((*seen)[2]["query"], "kind=fan");

  // With the refresh token expired too, the 401 answer is the command's error.
  ASSERT_TRUE(host->sim->ExpireTokens(/*refresh_too=*/true));
  auto refused = RunTarn({.args = {"device", "ls"}, .home = home.Path()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.err.starts_with("Error: UNAUTHORIZED: ")) << refused.err;
}

TEST(DeviceTransportTest, MovedGatewayIsFoundAndTheProfileRewritten) {
  auto host = StartHost("127.0.0.211", kTwoDevices);
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  home.WriteFile(kConfigPath, ConfigFor({{"nas", &*host}}), 0600);
  std::string old_url = host->sim->GatewayURL();
  // A free port: bind one, note it, release it.
  auto probe = FakeServer::Start("127.0.0.211", 0);
  ASSERT_TRUE(probe);
  // The port is read while bound. Stop and reset release it so that MoveGateway can take it.
  int new_port = (*probe)->port();
  (*probe)->Stop();
  probe->reset();
  ASSERT_TRUE(host->sim->MoveGateway(new_port));

  auto ls = RunTarn({.args = {"device", "ls"}, .home = home.Path()});
  EXPECT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_NE(ls.out.find("bay-0"), std::string::npos) << ls.out;
  std::string config = home.ReadFile(kConfigPath);
  // The profile's host is rewritten with the new port, and the old gateway URL is gone from the
  // config.
  EXPECT_NE(config.find("host: http://127.0.0.211:" + std::to_string(new_port) + "\n"),
            std::string::npos)
      << config;
  EXPECT_EQ(config.find(old_url), std::string::npos) << config;
}

TEST(DeviceTransportTest, ExplicitInsecureOverridesTheProfile) {
  // The server speaks TLS.
  auto server = FakeServer::Start("127.0.0.212", 0, /*tls=*/true);
  ASSERT_TRUE(server) << server.error().message();
  (*server)->Handle("GET", "/v1/device_management/health", [](const auto&, auto& res) {
    res.set_content(R"({"message":"fine"})", "application/json");
  });
  ScratchDir home;
  // The stored profile sets insecure: true, so the first run succeeds.
  home.WriteFile(kConfigPath,
                 "current: lab\nprofiles:\n    lab:\n        host: " + (*server)->URL() +
                     "\n        insecure: true\n",
                 0600);
  auto stored = RunTarn({.args = {"device", "health"}, .home = home.Path()});
  EXPECT_EQ(stored.exit_code, 0) << stored.err;
  EXPECT_EQ(stored.out, "fine\n");
  // An explicit --insecure=false overrides the profile. The run then fails with an error that
  // mentions the certificate.
  auto verified = RunTarn({.args = {"device", "health", "--insecure=false"}, .home = home.Path()});
  EXPECT_EQ(verified.exit_code, 1);
  EXPECT_EQ(verified.out, "");
  EXPECT_NE(verified.err.find("certificate"), std::string::npos) << verified.err;
}

}  // namespace
}  // namespace tarn::testsupport
