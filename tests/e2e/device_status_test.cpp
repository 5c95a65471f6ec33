// tarn device status against simulated hosts: the sections a device advertises and nothing
// more, section errors, every device of one and of two hosts, and the filters.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

constexpr const char* kStatusSample = R"({"data":{"device_id":"fan-1","invalid_metrics":[],
  "metrics":{"percent":85,"fan_rpm":1200},"schema":"fan.telemetry.v1",
  "updated_at":"2026-07-22T10:00:00Z"}})";

// The exact status text of bay-0, which has no telemetry and no settings. Labels are padded to the
// longest label in the block plus two spaces: "Detail:" is 7 characters, so values start at column
// 9. In the fan block the longest label is "State:", so values start at column 8. Extra detail
// lines are indented to that same column.
const std::string kBay =
    "ID:      bay-0\n"
    "Kind:    bay\n"
    "Name:    \n"
    "State:   degraded\n"
    "Detail:  occupied=true\n"
    "         powered=true\n"
    "         slot=1\n"
    "         type=bay\n";

// Hosts a and b with the two-device machine (fan-1 with telemetry and settings, bay-0 with
// neither).
class DeviceStatusTest : public DeviceHostsTest {
 protected:
  // Every run shares the fixture's home_ directory, so all runs in a test see the same profile
  // configuration.
  RunResult Tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home_.Path()});
  }
  // The paths of the device-management requests a host saw since the last call.
  std::vector<std::string> Calls(const SimHost& host) {
    // Reading and then clearing the log means each Calls returns only the requests made since the
    // previous Calls. Assertions later in a test depend on that.
    auto seen = host.sim->Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    EXPECT_TRUE(host.sim->ClearRequests());
    std::vector<std::string> out;
    if (!seen) return out;
    for (const auto& r : *seen) {
      std::string path = r["path"];
      // Requests outside device management are dropped.
      if (!path.starts_with("/v1/device_management/")) continue;
      std::string query = r["query"];
      // substr(22) strips the 22-character "/v1/device_management/" prefix, so
      // "/v1/device_management/devices/bay-0" becomes "devices/bay-0". A non-empty query is
      // appended after "?", as in "devices?kind=bay".
      out.push_back(path.substr(22) + (query.empty() ? "" : "?" + query));
    }
    return out;
  }
};

TEST_F(DeviceStatusTest, OnlyTheAdvertisedSectionsAreFetched) {
  StartHosts("127.0.5.10");
  auto bay = Tarn({"device", "status", "bay-0"});
  EXPECT_EQ(bay.exit_code, 0) << bay.err;
  EXPECT_EQ(bay.out, kBay);
  // bay-0 advertises no sections, so the device record is the only request.
  EXPECT_EQ(Calls(a_), std::vector<std::string>{"devices/bay-0"});

  // With count 1, only the next telemetry request gets this sample.
  ASSERT_TRUE(a_.sim->InjectFault(
      {{"route", kTelemetryRoute}, {"status", 200}, {"body", kStatusSample}, {"count", 1}}));
  auto fan = Tarn({"device", "status", "fan-1"});
  EXPECT_EQ(fan.exit_code, 0) << fan.err;
  EXPECT_TRUE(
      fan.out.starts_with("ID:     fan-1\n"
                          "Kind:   fan\n"
                          "Name:   Rear fan\n"
                          "State:  online\n"
                          "Telemetry:\n"
                          "fan_rpm:  1200\n"
                          "percent:  85\n"
                          "Fan settings (fan.settings.v1):\n"
                          "Resource version:  "))
      << fan.out;
  // The resource version after "Resource version:" is not a fixed value, so only the start, one
  // middle line and the end of the text are checked.
  EXPECT_NE(fan.out.find("\nMode:              policy"), std::string::npos) << fan.out;
  EXPECT_TRUE(fan.out.ends_with("Curve board:       40C->25% 60C->50% 75C->100%\n")) << fan.out;
  // The device is fetched first, then each advertised section in turn: telemetry before settings.
  EXPECT_EQ(Calls(a_), (std::vector<std::string>{"devices/fan-1", "devices/fan-1/telemetry",
                                                 "devices/fan-1/settings"}));

  // A failing section is shown as its error; the device itself is fine.
  ASSERT_TRUE(a_.sim->InjectFault(
      {{"route", kTelemetryRoute},
       {"status", 500},
       {"body", R"({"code":"INTERNAL","message":"sensor bus stalled","retryable":true})"},
       {"count", 2}}));
  auto failed = Tarn({"device", "status", "fan-1"});
  // A failed section does not fail the command: the exit code is 0 and stderr stays empty.
  EXPECT_EQ(failed.exit_code, 0) << failed.err;
  EXPECT_NE(failed.out.find("State:  online\n"
                            "Telemetry:\n"
                            "error: INTERNAL: sensor bus stalled\n"
                            "Fan settings (fan.settings.v1):\n"),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(failed.err, "");

  auto json = Tarn({"device", "status", "fan-1", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["device"]["id"], "fan-1");
  EXPECT_FALSE(doc.contains("telemetry")) << json.out;  // the failed section leaves no trace
  EXPECT_EQ(doc["settings"]["schema"], "fan.settings.v1");

  // An unknown id fails the whole command with the host's error code and message, and nothing is
  // printed to stdout.
  auto missing = Tarn({"device", "status", "fan-9"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Error: NOT_FOUND: device fan-9 not found\n");
}

TEST_F(DeviceStatusTest, EveryDeviceOfOneAndOfTwoHosts) {
  StartHosts("127.0.5.11", "127.0.5.12");
  // One host, one device: no heading; json gives the bare bundle.
  auto one = Tarn({"device", "status", "--kind", "bay"});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(one.out, kBay);
  // The --kind filter travels as a query on the listing. The listed bay-0 has no sections, so no
  // further request follows.
  EXPECT_EQ(Calls(a_), std::vector<std::string>{"devices?kind=bay"});
  auto one_json = Tarn({"device", "status", "--kind", "bay", "-o", "json"});
  // With a single result, json is the bundle object itself, not a list.
  EXPECT_EQ(nlohmann::json::parse(one_json.out)["device"]["id"], "bay-0") << one_json.out;

  // Two devices: a block each, headed by the device id.
  ASSERT_TRUE(a_.sim->InjectFault(
      {{"route", kTelemetryRoute}, {"status", 200}, {"body", kStatusSample}, {"count", 1}}));
  // With no filter, both devices of host a are shown. On one host the heading is the device id
  // alone.
  auto both = Tarn({"device", "status"});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_TRUE(both.out.starts_with("profile: fan-1\nID:     fan-1\n")) << both.out;
  // Blocks are separated by a blank line and kRule; bay-0 comes last.
  EXPECT_TRUE(both.out.ends_with("\n\n" + kRule + "\nprofile: bay-0\n" + kBay)) << both.out;

  // Two hosts: labelled alias/id; a failed listing is one failed result among the devices.
  ASSERT_TRUE(b_.sim->InjectFault({{"route", "GET /v1/device_management/devices"},
                                   {"status", 503},
                                   {"body", "down for maintenance"},
                                   {"content_type", "text/plain"}}));
  auto two = Tarn({"device", "status", "--kind", "bay", "--profile", "a,b"});
  // One failed profile makes the exit code 1. The good profile's results are still printed, and
  // stderr gets one line per failure plus a summary.
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_EQ(two.out, "profile: a/bay-0\n" + kBay);
  EXPECT_EQ(two.err,
            "error: b: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 2 profiles failed\n");
  auto two_ok = Tarn({"device", "status", "--kind", "bay", "--profile", "a,b"});
  EXPECT_EQ(two_ok.exit_code, 0) << two_ok.err;
  // With two hosts, each heading is alias/id, here a/bay-0 and b/bay-0.
  EXPECT_EQ(two_ok.out, "profile: a/bay-0\n" + kBay + "\n" + kRule + "\nprofile: b/bay-0\n" + kBay);
  auto two_json = Tarn({"device", "status", "--kind", "bay", "--profile", "a,b", "-o", "json"});
  auto list = nlohmann::json::parse(two_json.out);
  // Several results become a json list of {profile, data} objects.
  ASSERT_EQ(list.size(), 2u) << two_json.out;
  EXPECT_EQ(list[1]["profile"], "b/bay-0");
  EXPECT_EQ(list[1]["data"]["device"]["id"], "bay-0");

  // Nothing matches anywhere.
  auto none = Tarn({"device", "status", "--kind", "gpu", "--profile", "a,b"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  // No match on any host is not an error: one message, exit code 0.
  EXPECT_EQ(none.out, "No managed devices found.\n");
  auto none_json = Tarn({"device", "status", "--kind", "gpu", "-o", "json"});
  EXPECT_EQ(none_json.exit_code, 0) << none_json.err;
  // In json, an empty result is an empty list.
  EXPECT_EQ(none_json.out, "[]\n");
}

TEST_F(DeviceStatusTest, FiltersOnlyApplyWithoutADeviceId) {
  StartHosts("127.0.5.13");
  // Each filter is passed in --flag=value form together with a device id. Each must be rejected
  // with the same message.
  for (const char* filter : {"--kind=fan", "--state=online", "--capability=power"}) {
    auto r = Tarn({"device", "status", "fan-1", filter});
    EXPECT_EQ(r.exit_code, 1) << filter;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: --kind/--state/--capability only apply when listing all devices; drop the "
              "device_id or the filters\n");
  }
  // The rejection happens before any request reaches the host.
  EXPECT_TRUE(Calls(a_).empty());
}

}  // namespace
}  // namespace tarn::testsupport
