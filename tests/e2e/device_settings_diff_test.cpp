// tarn device settings diff against simulated hosts: hosts that agree, hosts that differ in
// every output form, and a host that cannot be asked.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// This fan has no settings of its own; the tests expect the simulator to report mode policy and
// percent 40 for it.
constexpr const char* kDefaultFan = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan}
)";
// This is the one host that differs, in both mode and percent.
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
      // The fourth host, d, is the manual one.
      auto host = StartHost(address, i == 3 ? kManualFan : kDefaultFan);
      ASSERT_TRUE(host) << host.error().message();
      hosts_[i] = std::move(*host);
    }
    // All four hosts are registered with a active; each test picks its subset with --profile.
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
  // Agreement prints a sentence counting the hosts, with status 0.
  EXPECT_EQ(same.out, "The settings of fan-1 agree on 3 hosts.\n");
  EXPECT_EQ(same.err, "");
  auto same_json = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,b", "-o", "json"});
  EXPECT_EQ(same_json.exit_code, 0) << same_json.err;
  // In JSON, agreement is an empty list of differences.
  EXPECT_EQ(same_json.out, "[]\n");

  auto table = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,d,b"});
  EXPECT_EQ(table.exit_code, 1);
  // Columns follow the --profile order a,d,b, and only keys that differ get a row; status 1 says
  // the hosts differ.
  EXPECT_EQ(table.out,
            "KEY      a       d       b\n"
            "mode     policy  manual  policy\n"
            "percent  40      45      40\n");
  EXPECT_EQ(table.err, "");

  auto json = Tarn({"device", "settings", "diff", "fan-1", "--profile", "d,a", "-o", "json"});
  EXPECT_EQ(json.exit_code, 1);
  // The values object keeps the --profile order, d before a, rather than sorting the names, and
  // uses two-space indentation.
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
  // Every settings request to c fails with 503 and an empty body.
  ASSERT_TRUE(
      hosts_[2].sim->InjectFault({{"route", "GET /v1/device_management/devices/fan-1/settings"},
                                  {"status", 503},
                                  {"body", ""},
                                  {"count", -1}}));
  auto r = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,c,d"});
  EXPECT_EQ(r.exit_code, 2);
  // a and d are still compared and their table printed, with c left out of the columns. Status 2
  // says not every host could be compared.
  EXPECT_EQ(r.out,
            "KEY      a       d\n"
            "mode     policy  manual\n"
            "percent  40      45\n");
  EXPECT_EQ(r.err,
            "error: c: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 3 profiles failed\n");

  auto alone = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a,c"});
  EXPECT_EQ(alone.exit_code, 2);
  // With only one host answering there is nothing to compare, so standard output stays empty.
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err,
            "error: c: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 2 profiles failed\n");

  auto one = Tarn({"device", "settings", "diff", "fan-1", "--profile", "a"});
  // A single profile is refused as trouble, with status 2.
  EXPECT_EQ(one.exit_code, 2);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err,
            "Error: settings diff compares hosts: give at least two profiles, e.g. --profile a,b "
            "(got 1)\n");
}

// The exit status says, as diff(1) and cmp(1) do, whether the hosts agree (0), differ (1) or could
// not all be compared (2); a usage error of the command is trouble too, while other commands keep
// status 1 for theirs.
TEST(DeviceSettingsDiffStatusTest, ZeroEqualOneDifferentTwoTrouble) {
  auto a = StartHost("127.0.18.60", kDefaultFan);
  ASSERT_TRUE(a) << a.error().message();
  auto b = StartHost("127.0.18.61", kDefaultFan);
  ASSERT_TRUE(b) << b.error().message();
  auto d = StartHost("127.0.18.62", kManualFan);
  ASSERT_TRUE(d) << d.error().message();
  ScratchDir home;
  // "down" is registered at an address where nothing listens.
  home.WriteFile(kConfigPath,
                 ConfigFor({{"a", &*a}, {"b", &*b}, {"d", &*d}}) +
                     "    down:\n"
                     "        host: http://127.0.18.63:18080\n"
                     "        token: t\n",
                 0600);
  auto tarn = [&](std::vector<std::string> args) {
    RunResult r = RunTarn({.args = std::move(args), .home = home.Path()});
    // curl says how long a refused connection took.
    r.err = std::regex_replace(r.err, std::regex("after [0-9]+ ms"), "after * ms");
    return r;
  };
  // This is the command's own help from Usage: on, which usage errors print before their error
  // line.
  const std::string usage = [&] {
    std::string help = tarn({"device", "settings", "diff", "--help"}).out;
    return help.substr(help.find("Usage:"));
  }();
  // This is the error for the unreachable profile, with its connect time masked.
  const std::string down =
      "error: down: Get "
      "\"http://127.0.18.63:18080/v1/device_management/devices/fan-1/settings\": Failed to "
      "connect to 127.0.18.63 port 18080 after * ms: Couldn't connect to server\n";
  const std::string differs =
      "KEY      a       d\n"
      "mode     policy  manual\n"
      "percent  40      45\n";

  // Usage errors of diff (argument count, unknown flag, bad format) give status 2, while get's
  // unknown flag gives 1. An unreachable host gives 2 whether the others agree or differ, and the
  // result for the reachable ones is still printed.
  struct Case {
    std::string label;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"equal",
       {"diff", "fan-1", "--profile", "a,b"},
       0,
       "The settings of fan-1 agree on 2 hosts.\n",
       ""},
      {"different", {"diff", "fan-1", "--profile", "a,d"}, 1, differs, ""},
      {"different, as YAML",
       {"diff", "fan-1", "--profile", "a,d", "-o", "yaml"},
       1,
       "- key: mode\n  values:\n    a: policy\n    d: manual\n"
       "- key: percent\n  values:\n    a: 40\n    d: 45\n",
       ""},
      {"different, one host unreachable",
       {"diff", "fan-1", "--profile", "a,down,d"},
       2,
       differs,
       down + "Error: 1 of 3 profiles failed\n"},
      {"equal, one host unreachable",
       {"diff", "fan-1", "--profile", "a,b,down"},
       2,
       "The settings of fan-1 agree on 2 hosts.\n",
       down + "Error: 1 of 3 profiles failed\n"},
      {"one profile",
       {"diff", "fan-1", "--profile", "a"},
       2,
       "",
       "Error: settings diff compares hosts: give at least two profiles, e.g. --profile a,b "
       "(got 1)\n"},
      {"no device id",
       {"diff", "--profile", "a,b"},
       2,
       "",
       usage + "\nError: accepts 1 arg(s), received 0\n"},
      {"two device ids",
       {"diff", "fan-1", "fan-2", "--profile", "a,b"},
       2,
       "",
       usage + "\nError: accepts 1 arg(s), received 2\n"},
      {"unknown flag",
       {"diff", "fan-1", "--profile", "a,b", "--bogus"},
       2,
       "",
       "Error: unknown flag: --bogus\n"},
      {"bad flag value",
       {"diff", "fan-1", "--profile", "a,b", "-o", "xml"},
       2,
       "",
       "Error: invalid output format \"xml\" (expected table, json or yaml)\n"},
      {"another command keeps status 1",
       {"get", "fan-1", "--profile", "a", "--bogus"},
       1,
       "",
       "Error: unknown flag: --bogus\n"},
  };
  for (auto& c : cases) {
    // cases is changed in place by this prefixing, so the loop must run over it only once.
    c.args.insert(c.args.begin(), {"device", "settings"});
    RunResult r = tarn(c.args);
    EXPECT_EQ(r.exit_code, c.status) << c.label;
    EXPECT_EQ(r.out, c.out) << c.label;
    EXPECT_EQ(r.err, c.err) << c.label;
  }

  // Output that cannot be written is trouble, whatever the comparison found.
  for (const char* profiles : {"a,b", "a,d"}) {
    // sh points standard output at /dev/full, where every write fails for lack of space. Both an
    // agreeing and a differing pair must end with status 2 and the write error.
    RunResult r = testsupport::RunProgram(
        "sh",
        {.args = {"-c", "exec '" + std::string(TARN_BIN) +
                            "' device settings diff fan-1 --profile " + profiles + " >/dev/full"},
         .home = home.Path()});
    EXPECT_EQ(r.exit_code, 2) << profiles;
    EXPECT_EQ(r.err, "write error: No space left on device\n") << profiles;
  }
}

}  // namespace
}  // namespace tarn::testsupport
