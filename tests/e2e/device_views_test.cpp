// tarn device get, schema and health against simulated hosts, and the argument checks of the
// device subcommands.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

// The fan ID used by the get tests; the expected key-value text below spells it out again, so a
// change here must be made there too.
constexpr const char* kFan = "fan-8086:1001-i2c0-69";

// Only one profile is registered, and every call below omits --profile and still reaches this
// host.
TEST(DeviceViewsTest, GetSchemaAndHealthOnTheDefaultMachine) {
  auto host = StartHost("127.0.0.206", "");
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  home.WriteFile(kConfigPath, ConfigFor({{"nas", &*host}}), 0600);
  // Every call shares the scratch home, so each one reads the configuration written just above.
  auto tarn = [&](std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home.Path()});
  };

  auto fan = tarn({"device", "get", kFan});
  EXPECT_EQ(fan.exit_code, 0) << fan.err;
  // Each label is padded to a 15-character prefix ("Capabilities:  " is 13 + 2). Continuation
  // lines of a multi-valued field are indented to the same column.
  EXPECT_EQ(fan.out,
            "ID:            fan-8086:1001-i2c0-69\n"
            "Kind:          fan\n"
            "Name:          Fan 1\n"
            "State:         online\n"
            "Capabilities:  telemetry schema=fan.telemetry.v1\n"
            "               settings schema=fan.settings.v1\n"
            "Relations:     member-of -> zone-hdd\n"
            "               attached-to -> backplane-8086:1001-i2c0-20\n");

  auto cpu = tarn({"device", "get", "cpu-0"});
  // Only the Detail line is matched with find, so other cpu-0 fields can change without breaking
  // this check.
  EXPECT_NE(cpu.out.find("Detail:        AMD Ryzen 7 7700 8C/16T max 5.3GHz (package 0, x86_64)\n"),
            std::string::npos)
      << cpu.out;

  auto json = tarn({"device", "get", kFan, "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["id"], kFan);  // the bare record, no envelope
  // With one host, the JSON carries no per-profile wrapper with a profile key.
  EXPECT_FALSE(doc.contains("profile"));

  auto missing = tarn({"device", "get", "fan-9"});
  // A missing device exits 1 with an empty stdout, and the server's NOT_FOUND code is kept in the
  // error text.
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Error: NOT_FOUND: device fan-9 not found\n");

  auto schema = tarn({"device", "schema", "fan.telemetry.v1"});
  EXPECT_EQ(schema.exit_code, 0) << schema.err;
  // Each column is as wide as its widest cell plus two spaces. METRIC is 15 wide for temperature_c
  // (13). UNIT is padded by characters, not bytes: "°C" counts as 2 although it takes 3 bytes in
  // UTF-8.
  EXPECT_EQ(schema.out,
            "METRIC         KIND   UNIT  DESCRIPTION\n"
            "fan_rpm        gauge  rpm   measured fan speed\n"
            "percent        gauge  %     current duty cycle\n"
            "target         gauge  %     duty cycle the controller aims for\n"
            "temperature_c  gauge  °C    temperature of the sensor group the fan follows\n");

  auto health = tarn({"device", "health"});
  EXPECT_EQ(health.exit_code, 0) << health.err;
  EXPECT_EQ(health.out, "device management is healthy\n");

  // The health answer becomes an empty JSON object with status 200, and the CLI then prints the
  // bare "ok".
  ASSERT_TRUE(host->sim->InjectFault({{"route", "GET /v1/device_management/health"},
                                      {"status", 200},
                                      {"body", "{}"},
                                      {"content_type", "application/json"}}));
  auto silent = tarn({"device", "health"});
  EXPECT_EQ(silent.out, "ok\n");
}

TEST(DeviceViewsTest, HealthAndGetOverTwoProfiles) {
  auto a = StartHost("127.0.0.207", kTwoDevices);
  ASSERT_TRUE(a) << a.error().message();
  auto b = StartHost("127.0.0.208", kTwoDevices);
  ASSERT_TRUE(b) << b.error().message();
  ScratchDir home;
  home.WriteFile(kConfigPath, ConfigFor({{"a", &*a}, {"b", &*b}}), 0600);
  // With count 1 and route "*", only the first request b receives fails, whatever its path.
  ASSERT_TRUE(b->sim->InjectFault({{"route", "*"}, {"status", 500}, {"count", 1}}));

  auto health = RunTarn({.args = {"device", "health", "--profile", "a,b"}, .home = home.Path()});
  // One failing profile makes the run exit 1. The table still lists the profile that answered, and
  // stderr gets a per-profile line and then the failure count.
  EXPECT_EQ(health.exit_code, 1);
  EXPECT_EQ(health.out,
            "PROFILE  MESSAGE\n"
            "a        device management is healthy\n");
  EXPECT_TRUE(health.err.starts_with("error: b: ")) << health.err;
  EXPECT_TRUE(health.err.ends_with("Error: 1 of 2 profiles failed\n")) << health.err;

  // A key-value view gives one block per profile even without --per-profile.
  auto get = RunTarn({.args = {"device", "get", "bay-0", "--profile", "a,b"}, .home = home.Path()});
  EXPECT_EQ(get.exit_code, 0) << get.err;
  // Blocks appear in --profile order, so a's block starts the output and b's follows after a
  // newline.
  EXPECT_TRUE(get.out.starts_with("profile: a\nID:            bay-0\n")) << get.out;
  EXPECT_NE(get.out.find("\nprofile: b\nID:            bay-0\n"), std::string::npos) << get.out;
}

// No host is started and the home has no configuration, so each case has to be rejected by
// counting arguments alone.
TEST(DeviceArgsTest, CountsAreCheckedBeforeAnyConnection) {
  ScratchDir home;
  struct Case {
    std::vector<std::string> args;
    std::string usage_line;
    std::string error;
  };
  // Invoked as "operation", the usage line still names the subcommand "op".
  const Case cases[] = {
      {{"device", "get"}, "  tarn device get <device_id> [flags]", "accepts 1 arg(s), received 0"},
      {{"device", "schema", "a", "b"},
       "  tarn device schema <schema_id> [flags]",
       "accepts 1 arg(s), received 2"},
      {{"device", "status", "a", "b"},
       "  tarn device status [device_id] [flags]",
       "accepts at most 1 arg(s), received 2"},
      {{"device", "cmd", "fan-1"},
       "  tarn device cmd <device_id> <command> [flags]",
       "accepts 2 arg(s), received 1"},
      {{"device", "operation", "get"},
       "  tarn device op get <operation_id> [flags]",
       "accepts 1 arg(s), received 0"},
      {{"device", "op", "cancel", "op-1", "op-2"},
       "  tarn device op cancel <operation_id> [flags]",
       "accepts 1 arg(s), received 2"},
  };
  for (const auto& c : cases) {
    auto r = RunTarn({.args = c.args, .home = home.Path()});
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_EQ(r.out, "");
    // The usage block comes first and the error last, separated by a blank line.
    EXPECT_TRUE(r.err.starts_with("Usage:\n" + c.usage_line + "\n")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n\nError: " + c.error + "\n")) << r.err;
  }
  // device events takes no positional argument, so an extra word is reported as an unknown
  // subcommand rather than as a wrong count.
  auto extra = RunTarn({.args = {"device", "events", "fan-1"}, .home = home.Path()});
  EXPECT_EQ(extra.exit_code, 1);
  EXPECT_TRUE(extra.err.starts_with("Usage:\n  tarn device events [flags]\n")) << extra.err;
  EXPECT_TRUE(
      extra.err.ends_with("\n\nError: unknown command \"fan-1\" for \"tarn device events\"\n"))
      << extra.err;
}

}  // namespace
}  // namespace tarn::testsupport
