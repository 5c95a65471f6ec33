// tarn device events against simulated hosts: the query sent for each option, the table of
// events with their severity, short name and details, the empty window and several hosts.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// A window in the past, clear of the history the simulator makes up around its start.
constexpr const char* kFrom = "2026-03-01T00:00:00Z";
// The end carries a +02:00 offset, so it falls at 2026-03-31T21:59:59Z, the very instant of host
// a's last event; that event is still listed, so the window reaches its end exactly.
constexpr const char* kTo = "2026-03-31T23:59:59+02:00";
// The query of that window as the host decoded it, with further pairs (in name order).
std::string windowQuery(const std::string& pairs = "") {
  // The pairs sit between from and to because the host reports them in name order:
  // windowQuery("&limit=1") gives from=…&limit=1&to=….
  return "from=2026-03-01T00:00:00Z" + pairs + "&to=2026-03-31T23:59:59+02:00";
}

// Host a gets four events, each showing a different case of the table, and host b gets one alert;
// all five fall inside the window.
class DeviceEventsTest : public DeviceHostsTest {
 protected:
  void Start(const char* address_a, const char* address_b) {
    StartHosts(address_a, address_b);
    // ASSERT in StartHosts only returns from that helper, so this check keeps events from being
    // posted to hosts that never started.
    if (HasFatalFailure()) return;
    // The event: properties are expected in the JSON output but not among the DETAILS, which list
    // the rest in name order: fan=fan-2 rpm=0.
    AddEvent(a_, "device-management:fan_stall", "2026-03-10T01:02:03Z",
             {{"event:severity", "alert"}, {"event:clears", "x"}, {"rpm", "0"}, {"fan", "fan-2"}});
    // This event has no properties, and its name lacks the leading device-management: prefix, so
    // the table keeps the whole name and leaves SEVERITY blank.
    AddEvent(a_, "vendor:device-management:probe", "2026-03-11T00:00:00Z", nullptr);
    // Fractional seconds are dropped in the table: 15:30:00.75Z shows as 2026-03-13 00:30:00 in
    // Tokyo.
    AddEvent(a_, "device-management:link_down", "2026-03-12T15:30:00.75Z",
             {{"event:severity", "warning"}, {"interface", "wlp5s0"}, {"note", "cable out"}});
    // Nothing follows the prefix, so the EVENT cell is empty.
    AddEvent(a_, "device-management:", "2026-03-31T21:59:59Z", {{"event:severity", "info"}});
    AddEvent(b_, "device-management:disk_degraded", "2026-03-20T00:00:00Z",
             {{"event:severity", "alert"}, {"disk", "disk-sdd"}});
  }
  void AddEvent(const SimHost& host, const char* name, const char* time,
                nlohmann::json properties) {
    nlohmann::json event = {{"name", name}, {"time", time}};
    // A null properties argument leaves the key out of the event, as for the probe above.
    if (!properties.is_null()) event["properties"] = std::move(properties);
    auto r = host.sim->Control("POST", "/_sim/events", event);
    // An ASSERT here ends only AddEvent, not Start, though the failure still marks the test.
    ASSERT_TRUE(r) << r.error().message();
  }
  // Runs in a zone nine hours east of UTC, so shown times are visibly local.
  RunResult Tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .env = {{"TZ", "Asia/Tokyo"}}, .home = home_.Path()});
  }
  std::string LastQuery(const SimHost& host) {
    auto seen = host.sim->Requests();
    EXPECT_TRUE(seen);
    if (!seen || seen->empty()) return "<none>";
    EXPECT_EQ(seen->back()["path"], "/v1/device_management/events");
    return seen->back()["query"];
  }
};

TEST_F(DeviceEventsTest, TableOfOneHost) {
  Start("127.0.0.171", "127.0.0.172");
  // Shown times are nine hours ahead: 01:02:03Z prints as 10:02:03.
  auto all = Tarn({"device", "events", "--from", kFrom, "--to", kTo});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out,
            "TIME                 SEVERITY  EVENT                           DETAILS\n"
            "2026-03-10 10:02:03  alert     fan_stall                       fan=fan-2 rpm=0\n"
            "2026-03-11 09:00:00            vendor:device-management:probe  \n"
            "2026-03-13 00:30:00  warning   link_down                       interface=wlp5s0 "
            "note=cable out\n"
            "2026-04-01 06:59:59  info                                      \n");
  EXPECT_EQ(all.err, "");
  // With only the window given, no severity or limit pair is sent.
  EXPECT_EQ(LastQuery(a_), windowQuery());

  struct Case {
    std::vector<std::string> options;
    std::string query;
    const char* out;
  };
  // A null out means the full table of every event is expected. With --limit 1 the host returns
  // only the latest event, the info one, and the columns shrink to fit its cells.
  const Case cases[] = {
      {{"--severity", "alert"},
       windowQuery("&severity=alert"),
       "TIME                 SEVERITY  EVENT      DETAILS\n"
       "2026-03-10 10:02:03  alert     fan_stall  fan=fan-2 rpm=0\n"},
      {{"--limit", "1"},
       windowQuery("&limit=1"),
       "TIME                 SEVERITY  EVENT  DETAILS\n"
       "2026-04-01 06:59:59  info             \n"},
      // No limit is sent for 0 or below, nor a severity left empty.
      {{"--limit", "0", "--severity", ""}, windowQuery(), nullptr},
      {{"--limit=-1"}, windowQuery(), nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"device", "events", "--from", kFrom, "--to", kTo};
    // Options go after the window, so each case checks the same window pairs plus its own.
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = Tarn(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(LastQuery(a_), c.query);
    EXPECT_EQ(r.out, c.out ? c.out : all.out);
  }

  // A severity is sent as typed; the host judges it.
  auto odd = Tarn({"device", "events", "--severity", "Alert"});
  // The host rejects the value: status 1, nothing on standard output, and the host's message under
  // Error:.
  EXPECT_EQ(odd.exit_code, 1);
  EXPECT_EQ(odd.out, "");
  EXPECT_EQ(odd.err,
            "Error: INVALID_ARGUMENT: invalid severity \"Alert\" (expected alert, warning or "
            "info)\n");
  // Without --from or --to no window pair is sent, so the query holds the severity alone.
  EXPECT_EQ(LastQuery(a_), "severity=Alert");

  auto json = Tarn({"device", "events", "--from", kFrom, "--to", kTo, "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  // ordered_json keeps the order tarn wrote: fields and properties both come in name order. Every
  // property is there, including event:clears and event:severity.
  auto doc = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(doc.size(), 4u);
  EXPECT_EQ(doc[0].dump(),
            R"({"name":"device-management:fan_stall","properties":{"event:clears":"x",)"
            R"("event:severity":"alert","fan":"fan-2","rpm":"0"},"time":"2026-03-10T01:02:03Z"})");
  // The probe, posted without properties, has none in the document either.
  EXPECT_FALSE(doc[1].contains("properties"));
}

TEST_F(DeviceEventsTest, EmptyWindowAndTwoHosts) {
  Start("127.0.0.173", "127.0.0.174");
  auto none =
      Tarn({"device", "events", "--from", "2020-01-01T00:00:00Z", "--to", "2020-01-02T00:00:00Z"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  // An empty window prints a sentence instead of a bare header.
  EXPECT_EQ(none.out, "No events in the window.\n");

  auto merged = Tarn({"device", "events", "--from", kFrom, "--to", kTo, "--severity", "alert",
                      "--profile", "a,b"});
  EXPECT_EQ(merged.exit_code, 0) << merged.err;
  // Across profiles there is one table with a leading PROFILE column; b's 00:00:00Z becomes
  // 09:00:00.
  EXPECT_EQ(merged.out,
            "PROFILE  TIME                 SEVERITY  EVENT          DETAILS\n"
            "a        2026-03-10 10:02:03  alert     fan_stall      fan=fan-2 rpm=0\n"
            "b        2026-03-20 09:00:00  alert     disk_degraded  disk=disk-sdd\n");
  // Each host gets the same filtered query.
  EXPECT_EQ(LastQuery(b_), windowQuery("&severity=alert"));

  // count 1 makes only the next events request to b fail with 500.
  ASSERT_TRUE(b_.sim->InjectFault(
      {{"route", "GET /v1/device_management/events"}, {"status", 500}, {"count", 1}}));
  auto failing = Tarn({"device", "events", "--from", kFrom, "--to", kTo, "--severity", "alert",
                       "--profile", "a,b"});
  EXPECT_EQ(failing.exit_code, 1);
  // a's rows are still printed, b's failure goes to standard error ahead of the summary line, and
  // the status is 1.
  EXPECT_EQ(failing.out,
            "PROFILE  TIME                 SEVERITY  EVENT      DETAILS\n"
            "a        2026-03-10 10:02:03  alert     fan_stall  fan=fan-2 rpm=0\n");
  EXPECT_TRUE(failing.err.starts_with("error: b: ")) << failing.err;
  EXPECT_TRUE(failing.err.ends_with("\nError: 1 of 2 profiles failed\n")) << failing.err;
}

}  // namespace
}  // namespace tarn::testsupport
