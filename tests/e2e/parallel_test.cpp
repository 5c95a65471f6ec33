// --parallel against four simulated hosts, the first slow and the last failing: whatever the
// order in which the answers arrive, every output is byte for byte the sequential one.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Runs each command once in order, then with --parallel 4 and 2, and demands the same bytes on
// both streams and the same status.
TEST(ParallelTest, OutputIsTheSequentialOutput) {
  const char* addresses[] = {"127.0.18.40", "127.0.18.41", "127.0.18.42", "127.0.18.43"};
  // Hosts a to d in order. Since a is delayed and d fails, the order in which answers complete
  // differs from the profile order.
  SimHost hosts[4];
  for (int i = 0; i < 4; ++i) {
    auto host = StartHost(addresses[i], kTwoDevices);
    ASSERT_TRUE(host) << host.error().message();
    hosts[i] = std::move(*host);
  }
  // a answers last when the hosts are asked at once; d always fails.
  ASSERT_TRUE(hosts[0].sim->InjectFault(
      {{"route", "GET /v1/device_management/*"}, {"delay_ms", 300}, {"count", -1}}));
  // d answers every device-management request with 503 and this body, so each command below ends
  // in status 1 and shows UNAVAILABLE: busy.
  ASSERT_TRUE(hosts[3].sim->InjectFault({{"route", "GET /v1/device_management/*"},
                                         {"status", 503},
                                         {"body", R"({"code":"UNAVAILABLE","message":"busy"})"},
                                         {"count", -1}}));
  // A failed bay on c alone, so output taken from the wrong host would differ.
  ASSERT_TRUE(hosts[2].sim->SetDeviceState("bay-0", "failed"));
  // Telemetry that stays put between the runs.
  for (int i = 0; i < 3; ++i) {
    // Temperatures 40, 41 and 42 on a, b and c, so the telemetry rows tell the hosts apart.
    ASSERT_TRUE(hosts[i].sim->Control("POST", "/_sim/devices/fan-1/telemetry",
                                      {{"metrics", {{"temperature_c", 40 + i}}}}));
  }
  ScratchDir home;
  home.WriteFile(
      kConfigPath,
      ConfigFor({{"a", &hosts[0]}, {"b", &hosts[1]}, {"c", &hosts[2]}, {"d", &hosts[3]}}), 0600);

  const std::vector<std::vector<std::string>> commands = {
      {"device", "ls"},
      {"device", "ls", "--per-profile"},
      {"device", "ls", "-o", "json"},
      {"device", "ls", "-o", "yaml"},
      {"device", "get", "bay-0"},
      {"device", "settings", "get", "fan-1"},
      {"device", "schema", "fan.telemetry.v1", "-o", "json"},
      {"device", "telemetry", "fan-1"},
      {"device", "status"},
  };
  for (const auto& command : commands) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--profile", "a,b,c,d"});
    RunResult sequential = RunTarn({.args = args, .home = home.Path()});
    EXPECT_EQ(sequential.exit_code, 1) << Join(command, " ");
    EXPECT_NE(sequential.out, "") << Join(command, " ");
    // d's error text may land on either stream, so the two are searched together.
    EXPECT_NE((sequential.out + sequential.err).find("UNAVAILABLE: busy"), std::string::npos)
        << Join(command, " ");
    // With 4, every host is asked at once; with 2, fewer requests run at a time than there are
    // profiles.
    for (const char* n : {"4", "2"}) {
      std::vector<std::string> parallel_args = args;
      parallel_args.insert(parallel_args.end(), {"--parallel", n});
      RunResult parallel = RunTarn({.args = parallel_args, .home = home.Path()});
      std::string label = Join(command, " ") + " --parallel " + n;
      EXPECT_EQ(parallel.out, sequential.out) << label;
      EXPECT_EQ(parallel.err, sequential.err) << label;
      EXPECT_EQ(parallel.exit_code, sequential.exit_code) << label;
    }
  }

  // A zero count is rejected before any output, with status 1.
  auto bad = RunTarn({.args = {"device", "ls", "--parallel", "0"}, .home = home.Path()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "Error: invalid --parallel 0 (expected 1 or more)\n");
}

}  // namespace
}  // namespace tarn::testsupport
