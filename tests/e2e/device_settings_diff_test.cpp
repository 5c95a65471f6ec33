// tarn device settings diff against simulated hosts: hosts that agree, hosts that differ in
// every output form, and a host that cannot be asked.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

constexpr const char* kDefaultFan = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan}
)";
constexpr const char* kManualFan = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan, settings: {mode: manual, percent: 45}}
)";

// a, b and c hold the default fan settings; d runs its fan by hand. ctest runs the tests of
// this suite side by side, so each test starts its hosts on loopback addresses of its own.
class DeviceSettingsDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const bool first =
        std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
        "AgreeingHostsAndDifferingOnes";
    const int base = first ? 10 : 14;
    for (int i = 0; i < 4; ++i) {
      const std::string address = "127.0.18." + std::to_string(base + i);
      auto host = StartHost(address, i == 3 ? kManualFan : kDefaultFan);
      ASSERT_TRUE(host) << host.error().message();
      hosts_[i] = std::move(*host);
    }
    home_.WriteFile(
        kConfigPath,
        ConfigFor({{"a", &hosts_[0]}, {"b", &hosts_[1]}, {"c", &hosts_[2]}, {"d", &hosts_[3]}}),
        0600);
  }
  RunResult Tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home_.Path()});
  }

  ScratchDir home_;
  SimHost hosts_[4];
};

TEST_F(DeviceSettingsDiffTest, AgreeingHostsAndDifferingOnes) {
  auto same = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,b,c"});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out, "The settings of fan-1 agree on 3 hosts.\n");
  EXPECT_EQ(same.err, "");
  auto same_json = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,b", "-o", "json"});
  EXPECT_EQ(same_json.exit_code, 0) << same_json.err;
  EXPECT_EQ(same_json.out, "[]\n");

  auto table = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,d,b"});
  EXPECT_EQ(table.exit_code, 1);
  EXPECT_EQ(table.out,
            "KEY      a       d       b\n"
            "mode     policy  manual  policy\n"
            "percent  40      45      40\n");
  EXPECT_EQ(table.err, "");

  auto json = Tarn({"device", "settings", "diff", "fan-1", "--profile", "d,a", "-o", "json"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(json.out,
            "[\n"
            "  {\n"
            "    \"key\": \"mode\",\n"
            "    \"values\": {\n"
            "      \"d\": \"manual\",\n"
            "      \"a\": \"policy\"\n"
            "    }\n"
            "  },\n"
            "  {\n"
            "    \"key\": \"percent\",\n"
            "    \"values\": {\n"
            "      \"d\": 45,\n"
            "      \"a\": 40\n"
            "    }\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(json.err, "");
}

TEST_F(DeviceSettingsDiffTest, HostsThatCannotBeAskedAreReported) {
  ASSERT_TRUE(
      hosts_[2].sim->InjectFault({{"route", "GET /v1/device_management/devices/fan-1/settings"},
                                  {"status", 503},
                                  {"body", ""},
                                  {"count", -1}}));
  auto r = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,c,d"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "KEY      a       d\n"
            "mode     policy  manual\n"
            "percent  40      45\n");
  EXPECT_EQ(r.err,
            "error: c: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 3 profiles failed\n");

  auto alone = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,c"});
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err,
            "error: c: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 2 profiles failed\n");

  auto one = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a"});
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err,
            "Error: settings diff compares hosts: give at least two profiles, e.g. --profile a,b "
            "(got 1)\n");
}

}  // namespace
}  // namespace tarn::testsupport
