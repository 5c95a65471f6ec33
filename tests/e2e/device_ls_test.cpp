// tarn device ls against simulated hosts: one host, several profiles in every rendering,
// failing profiles, and filters reaching the service.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

// Two hosts, a (the active profile) and b, each with the two-device machine.
class DeviceLsTest : public DeviceHostsTest {
 protected:
  testsupport::RunResult Tarn(std::vector<std::string> args) {
    // Runs tarn with the scratch home, so the configuration StartHosts wrote is the one read.
    return RunTarn({.args = std::move(args), .home = home_.Path()});
  }
};

TEST_F(DeviceLsTest, OneHostTableFiltersAndEmptyResult) {
  StartHosts("127.0.0.200", "127.0.0.201");
  // Without --profile the active profile a is used, and the table has no PROFILE column.
  auto all = Tarn({"device", "ls"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  // Each column is as wide as its longest cell plus two spaces, so STATE fits degraded. bay-0 has
  // no name in the scenario, so its NAME cell is blank.
  EXPECT_EQ(all.out,
            "ID     KIND  NAME      STATE     CAPABILITIES\n"
            "fan-1  fan   Rear fan  online    telemetry,settings\n"
            "bay-0  bay             degraded  power\n");
  EXPECT_EQ(all.err, "");

  // Clearing the log makes the filtered run's request the only one recorded.
  ASSERT_TRUE(a_.sim->ClearRequests());
  auto filtered =
      Tarn({"device", "list", "--kind", "fan", "--state=online", "--capability", "telemetry"});
  EXPECT_EQ(filtered.exit_code, 0) << filtered.err;
  EXPECT_EQ(filtered.out,
            "ID     KIND  NAME      STATE   CAPABILITIES\n"
            "fan-1  fan   Rear fan  online  telemetry,settings\n");
  auto seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->size(), 1u) << seen->dump();
  EXPECT_EQ((*seen)[0]["path"], "/v1/device_management/devices");
  // Filters arrive in name order, not in the order they were given.
  EXPECT_EQ((*seen)[0]["query"], "capability=telemetry&kind=fan&state=online");

  // An empty filter is not sent at all; a value nobody has gives the empty text.
  ASSERT_TRUE(a_.sim->ClearRequests());
  // --kind with an empty value adds no pair.
  auto none = Tarn({"device", "ls", "--kind", "", "--state", "failed"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  // When nothing matches, a sentence is printed rather than an empty table.
  EXPECT_EQ(none.out, "No devices match.\n");
  seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)[0]["query"], "state=failed");
}

TEST_F(DeviceLsTest, TwoProfilesMergedPerProfileAndStructured) {
  StartHosts("127.0.0.202", "127.0.0.203");
  // Changing b's bay lets the rows of the two hosts be told apart.
  ASSERT_TRUE(b_.sim->SetDeviceState("bay-0", "offline"));
  // Rows come profile by profile in --profile order, under a leading PROFILE column.
  auto merged = Tarn({"device", "ls", "--profile", "a,b"});
  EXPECT_EQ(merged.exit_code, 0) << merged.err;
  EXPECT_EQ(merged.out,
            "PROFILE  ID     KIND  NAME      STATE     CAPABILITIES\n"
            "a        fan-1  fan   Rear fan  online    telemetry,settings\n"
            "a        bay-0  bay             degraded  power\n"
            "b        fan-1  fan   Rear fan  online    telemetry,settings\n"
            "b        bay-0  bay             offline   power\n");

  // The list may hold a space after a comma, and its order sets the block order, b first. Each
  // block is sized on its own, so b's STATE column is narrower than a's. A blank line and kRule
  // separate the blocks.
  auto blocks = Tarn({"device", "ls", "--profile", "b, a", "--per-profile"});
  EXPECT_EQ(blocks.exit_code, 0) << blocks.err;
  EXPECT_EQ(blocks.out,
            "profile: b\n"
            "ID     KIND  NAME      STATE    CAPABILITIES\n"
            "fan-1  fan   Rear fan  online   telemetry,settings\n"
            "bay-0  bay             offline  power\n"
            "\n" +
                kRule +
                "\n"
                "profile: a\n"
                "ID     KIND  NAME      STATE     CAPABILITIES\n"
                "fan-1  fan   Rear fan  online    telemetry,settings\n"
                "bay-0  bay             degraded  power\n");

  // Structured output is an array with one object per profile, holding profile and data. The
  // --kind filter applies to each profile, and fields the table leaves out, such as detail, are
  // kept.
  auto json = Tarn({"device", "ls", "--profile", "a,b", "-o", "json", "--kind", "bay"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["profile"], "a");
  EXPECT_EQ(doc[1]["data"][0]["state"], "offline");
  EXPECT_EQ(doc[1]["data"][0]["detail"]["slot"], 1);
}

TEST_F(DeviceLsTest, FailingProfileIsReportedAfterTheOthers) {
  StartHosts("127.0.0.204", "127.0.0.205");
  // count -1 makes every devices request to b fail, with an HTML body; the expected error names
  // only the status.
  ASSERT_TRUE(b_.sim->InjectFault({{"route", "GET /v1/device_management/devices"},
                                   {"status", 503},
                                   {"count", -1},
                                   {"body", "<html>down</html>"},
                                   {"content_type", "text/html"}}));
  auto merged = Tarn({"device", "ls", "--profile", "a,b"});
  EXPECT_EQ(merged.exit_code, 1);
  // a's rows are printed, and b's error follows on standard error with the summary line, status 1.
  EXPECT_EQ(merged.out,
            "PROFILE  ID     KIND  NAME      STATE     CAPABILITIES\n"
            "a        fan-1  fan   Rear fan  online    telemetry,settings\n"
            "a        bay-0  bay             degraded  power\n");
  EXPECT_EQ(merged.err,
            "error: b: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 2 profiles failed\n");

  // Structured: every profile in the document, failure only in the exit status.
  auto json = Tarn({"device", "ls", "--profile", "a,b", "-o", "json"});
  // JSON output puts the error inside b's entry, with no data key, and leaves standard error
  // empty.
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(json.err, "");
  auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["data"].size(), 2u);
  EXPECT_FALSE(doc[0].contains("error"));
  EXPECT_EQ(doc[1], (nlohmann::json{{"profile", "b"},
                                    {"error", "unexpected response: 503 Service Unavailable"}}));

  // One profile: its error is the command's error, nothing on standard output.
  auto single = Tarn({"device", "ls", "--profile", "b", "-o", "yaml"});
  // With a single profile there is no summary line and no empty table.
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_EQ(single.out, "");
  EXPECT_EQ(single.err, "Error: unexpected response: 503 Service Unavailable\n");

  // Both failing: the merged table is only the empty text.
  a_.sim->Stop();
  auto both = Tarn({"device", "ls", "--profile", "b,a"});
  EXPECT_EQ(both.exit_code, 1);
  // The merged table falls back to its empty text. Errors follow the --profile order, b then a.
  // a's message depends on the connection failure, so only its prefix is checked.
  EXPECT_EQ(both.out, "No devices match.\n");
  EXPECT_TRUE(
      both.err.starts_with("error: b: unexpected response: 503 Service Unavailable\n"
                           "error: a: "))
      << both.err;
  EXPECT_TRUE(both.err.ends_with("\nError: 2 of 2 profiles failed\n")) << both.err;
}

TEST(DeviceLsErrorsTest, BadOutputFormatAndUnknownProfile) {
  ScratchDir home;
  auto xml = RunTarn({.args = {"device", "ls", "-o", "xml"}, .home = home.Path()});
  EXPECT_EQ(xml.exit_code, 1);
  // The home holds no configuration; the format is rejected with status 1 and nothing on standard
  // output.
  EXPECT_EQ(xml.out, "");
  EXPECT_EQ(xml.err, "Error: invalid output format \"xml\" (expected table, json or yaml)\n");

  auto missing = RunTarn({.args = {"device", "ls", "--profile", "nope"}, .home = home.Path()});
  EXPECT_EQ(missing.exit_code, 1);
  // The profile name is checked against the configuration, which is empty here.
  EXPECT_EQ(missing.err, "Error: no such profile \"nope\" (see \"tarn auth list\")\n");
}

}  // namespace
}  // namespace tarn::testsupport
