// Hosts that accept a request and then fall silent, or whose answer breaks off after they acted
// on it: no command waits for them without end (the stall time, shortened here through
// TARN_STALL_TIMEOUT, and --request-timeout), the other hosts' results still print, a command is
// asked again under its idempotency key, and a settings write says it may have been applied.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using nlohmann::json;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

constexpr const char* kDevicesRoute = "GET /v1/device_management/devices";

// A rule that holds every matching request for a minute before answering.
json silent(const std::string& route) {
  return {{"route", route}, {"delay_ms", 60000}, {"count", -1}};
}

// host:port of a simulated gateway, as the messages name it.
std::string hostPort(const SimHost& host) {
  return host.sim->address() + ":" + std::to_string(host.sim->GatewayPort());
}

class SilentHostTest : public ::testing::Test {
 protected:
  // Starts one logged-in simulator per alias and registers them, the first one active.
  void Start(const std::vector<std::pair<std::string, std::string>>& aliases_and_addresses) {
    std::vector<std::pair<std::string, const SimHost*>> config;
    hosts_.reserve(aliases_and_addresses.size());
    for (const auto& [alias, address] : aliases_and_addresses) {
      auto host = StartHost(address, kTwoDevices);
      ASSERT_TRUE(host) << host.error().message();
      hosts_.push_back(std::move(*host));
    }
    for (size_t i = 0; i < hosts_.size(); ++i) {
      config.emplace_back(aliases_and_addresses[i].first, &hosts_[i]);
    }
    home_.WriteFile(kConfigPath, ConfigFor(config), 0600);
  }

  RunResult Tarn(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return RunTarn({.args = std::move(args), .env = std::move(env), .home = home_.Path()});
  }

  std::vector<SimHost> hosts_;
  ScratchDir home_;
};

const std::map<std::string, std::string> kStall1s = {{"TARN_STALL_TIMEOUT", "1s"}};

TEST_F(SilentHostTest, ASilentHostIsReportedAndTheOthersPrint) {
  Start({{"a", "127.0.23.1"}, {"hang", "127.0.23.2"}, {"c", "127.0.23.3"}});
  const SimHost& hang = hosts_[1];
  ASSERT_TRUE(hang.sim->InjectFault(silent(kDevicesRoute)));
  auto others = Tarn({"device", "ls", "--profile", "a,c"});
  ASSERT_EQ(others.exit_code, 0) << others.err;

  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"--parallel", "3"}}) {
    std::vector<std::string> args = {"device", "ls", "--profile", "a,hang,c"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = Tarn(args, kStall1s);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, others.out);
    EXPECT_EQ(run.err, "error: hang: Get \"" + hang.sim->GatewayURL() +
                           "/v1/device_management/devices\": no response from " + hostPort(hang) +
                           " for 1s\nError: 1 of 3 profiles failed\n");
  }
}

TEST_F(SilentHostTest, RequestTimeoutFromTheFlagOrTheEnvironment) {
  Start({{"nas", "127.0.23.4"}});
  const SimHost& nas = hosts_[0];
  ASSERT_TRUE(nas.sim->InjectFault(silent(kDevicesRoute)));
  const std::string cut = "Error: Get \"" + nas.sim->GatewayURL() +
                          "/v1/device_management/devices\": no answer from " + hostPort(nas) +
                          " within 500ms (--request-timeout)\n";
  struct Case {
    std::string name;
    std::vector<std::string> extra;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"flag", {"--request-timeout", "500ms"}, {}, cut},
      {"environment", {}, {{"TARN_REQUEST_TIMEOUT", "500ms"}}, cut},
      {"flag over environment",
       {"--request-timeout", "500ms"},
       {{"TARN_REQUEST_TIMEOUT", "1h"}},
       cut},
      {"zero",
       {"--request-timeout", "0s"},
       {},
       "Error: invalid --request-timeout 0s (expected a "
       "duration above 0, e.g. 30s)\n"},
      {"not a duration",
       {"--request-timeout", "soon"},
       {},
       "Error: invalid argument \"soon\" for \"--request-timeout\" flag: time: invalid duration "
       "\"soon\"\n"},
      {"environment not a duration",
       {},
       {{"TARN_REQUEST_TIMEOUT", "soon"}},
       "Error: invalid TARN_REQUEST_TIMEOUT: time: invalid duration \"soon\"\n"},
      {"environment negative",
       {},
       {{"TARN_REQUEST_TIMEOUT", "-5s"}},
       "Error: invalid TARN_REQUEST_TIMEOUT \"-5s\" (expected a duration above 0, e.g. 30s)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"device", "ls"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto run = Tarn(args, c.env);
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

TEST_F(SilentHostTest, DeviceWaitSaysTheHostDidNotAnswer) {
  Start({{"nas", "127.0.23.5"}});
  ASSERT_TRUE(hosts_[0].sim->InjectFault(silent("GET /v1/device_management/devices/bay-0")));
  auto run = Tarn({"device", "wait", "bay-0", "--for", "state=online", "--timeout", "1s"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: timed out after 1s waiting for state=online on bay-0 (the host did not "
            "answer)\n");
}

TEST_F(SilentHostTest, ACommandWhoseAnswerBrokeOffIsAskedAgainUnderItsKey) {
  Start({{"nas", "127.0.23.6"}});
  const SimHost& nas = hosts_[0];
  // Every submission is carried out, then its first answer is cut off halfway.
  ASSERT_TRUE(nas.sim->InjectFault({{"route", "POST /v1/device_management/devices/bay-0/commands"},
                                    {"close", true},
                                    {"once_per_key", true},
                                    {"count", -1}}));
  for (const std::string id : {"op-000001", "op-000002"}) {
    ASSERT_TRUE(nas.sim->ClearRequests());
    auto run = Tarn({"device", "cmd", "bay-0", "power-on", "-y", "-o", "json"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto op = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(op.is_object()) << run.out;
    EXPECT_EQ(op["id"], id);
    EXPECT_EQ(op["command"], "power-on");
    // The same key twice: the host answered the second time with the operation it had started.
    auto seen = nas.sim->Requests();
    ASSERT_TRUE(seen);
    std::vector<json> submissions;
    for (const auto& r : *seen) {
      if (r["method"] == "POST") submissions.push_back(r);
    }
    ASSERT_EQ(submissions.size(), 2u) << seen->dump();
    EXPECT_EQ(submissions[0]["status"], 202);
    EXPECT_EQ(submissions[1]["status"], 202);
    EXPECT_EQ(submissions[0]["idempotency_key"], submissions[1]["idempotency_key"]);
  }
  // Two runs, two operations: none was started twice.
  auto third = Tarn({"device", "op", "get", "op-000003"});
  EXPECT_EQ(third.exit_code, 1);
  EXPECT_EQ(third.err, "Error: NOT_FOUND: operation op-000003 not found\n");
}

TEST_F(SilentHostTest, ASettingsPatchWhoseAnswerBrokeOffMayHaveBeenApplied) {
  Start({{"a", "127.0.23.7"}, {"b", "127.0.23.8"}});
  const SimHost& a = hosts_[0];
  const json cut = {{"route", "PATCH /v1/device_management/devices/fan-1/settings"},
                    {"close", true}};
  const std::string patch_url = "Patch \"" + a.sim->GatewayURL() +
                                "/v1/device_management/devices/fan-1/settings\": transfer closed "
                                "with * bytes remaining to read; the change may have been "
                                "applied, check with \"tarn device settings get fan-1";

  ASSERT_TRUE(a.sim->InjectFault(cut));
  auto alone = Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=50"});
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_TRUE(sim::GlobMatch("Error: " + patch_url + "\"\n", alone.err)) << alone.err;
  // It was.
  auto check = Tarn({"device", "settings", "get", "fan-1"});
  EXPECT_NE(check.out.find("\nPercent:           50%"), std::string::npos) << check.out;

  // Addressed by profile, checked by profile; the other host's answer prints.
  ASSERT_TRUE(a.sim->InjectFault(cut));
  auto both =
      Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=60", "--profile", "a,b"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_NE(both.out.find("profile: b"), std::string::npos) << both.out;
  EXPECT_TRUE(sim::GlobMatch(
      "error: a: " + patch_url + " --profile a\"\nError: 1 of 2 profiles failed\n", both.err))
      << both.err;
}

// Completion asks the addressed hosts at once: a silent first host does not use up the time in
// which the second one answers.
TEST_F(SilentHostTest, CompletionAsksTheHostsAtOnce) {
  Start({{"down", "127.0.25.20"}, {"good", "127.0.25.21"}});
  ASSERT_TRUE(hosts_[0].sim->InjectFault(silent(kDevicesRoute)));
  auto r = Tarn({"__complete", "device", "get", "--profile", "down,good", ""});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "fan-1\nbay-0\n:4\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tarn::testsupport
