// tarn device telemetry against simulated hosts: the current sample, history windows with
// trend arrows, merged over two hosts, the live feed ended by an interrupt, and the checks of
// the options.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// The route form is what InjectFault matches on. kHistoryPath, the bare path, is compared against
// the "path" field of the request log.
constexpr const char* kHistoryRoute = "GET /v1/device_management/devices/fan-1/telemetry/history";
constexpr const char* kHistoryPath = "/v1/device_management/devices/fan-1/telemetry/history";

// A canned answer for the next `count` requests of the route (every one when count < 0).
nlohmann::json Answer(const char* route, int status, const std::string& body, int count = 1) {
  // count defaults to 1. The status line of an error answer, such as "503 Service Unavailable",
  // comes from status alone.
  return {{"route", route}, {"status", status}, {"body", body}, {"count", count}};
}

// Wraps comma-joined point objects as {"data":[...]}. Points("") gives an empty list.
std::string Points(const std::string& points) { return R"({"data":[)" + points + "]}"; }

// Hosts a and b with the two-device machine; tarn runs five hours west of UTC so that every
// time shown proves its conversion to local time.
class DeviceTelemetryTest : public DeviceHostsTest {
 protected:
  // TZ=EST5 is the POSIX form for UTC-5 with no daylight saving, so 10:00:00Z is shown as
  // 05:00:00.
  RunResult Tarn(std::vector<std::string> args, RunOptions options = {}) {
    options.args = std::move(args);
    options.home = home_.Path();
    options.env["TZ"] = "EST5";
    return RunTarn(options);
  }
  // The device-management requests a host saw.
  std::vector<nlohmann::json> DeviceRequests(const SimHost& host) {
    // Unlike a clearing helper, this leaves the log intact. A later call therefore also returns
    // every earlier request.
    auto seen = host.sim->Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    std::vector<nlohmann::json> out;
    if (!seen) return out;
    for (const auto& r : *seen) {
      if (r["path"].get<std::string>().starts_with("/v1/device_management/")) out.push_back(r);
    }
    return out;
  }
};

constexpr const char* kSample = R"({"data":{"device_id":"fan-1",
  "invalid_metrics":["temp_a","temp_b"],
  "metrics":{"percent":85,"fan_rpm":1234567,"target":0.5,"temperature_c":45.3},
  "schema":"fan.telemetry.v1","updated_at":"2026-07-22T10:00:00.75Z"}})";

TEST_F(DeviceTelemetryTest, CurrentSampleNumbersColoursAndFooter) {
  StartHosts("127.0.5.1", "127.0.5.2");
  // count -1 makes every telemetry request to a return this sample for the whole test.
  ASSERT_TRUE(a_.sim->InjectFault(Answer(kTelemetryRoute, 200, kSample, -1)));

  auto piped = Tarn({"device", "telemetry", "fan-1"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  // Rows are sorted by metric name. 1234567 is printed in exponent form with all its digits,
  // 1.234567e+06. Below the table, the footer gives the schema and local time, then the invalid
  // metrics joined by ", ".
  EXPECT_EQ(piped.out,
            "METRIC         VALUE\n"
            "fan_rpm        1.234567e+06\n"
            "percent        85\n"
            "target         0.5\n"
            "temperature_c  45.3\n"
            "\n"
            "schema: fan.telemetry.v1  updated: 2026-07-22 05:00:00\n"
            "invalid: temp_a, temp_b\n");
  EXPECT_EQ(piped.err, "");

  // On a terminal only the percentages are coloured, by heat.
  auto terminal = Tarn({"device", "telemetry", "fan-1"}, {.terminal_out = true});
  EXPECT_EQ(terminal.exit_code, 0) << terminal.err;
  EXPECT_TRUE(
      terminal.terminal.starts_with("METRIC         VALUE\n"
                                    "fan_rpm        1.234567e+06\n"
                                    "percent        \x1b[31m85\x1b[0m\n"
                                    "target         \x1b[32m0.5\x1b[0m\n"
                                    "temperature_c  45.3\n"))
      << terminal.terminal;

  auto json = Tarn({"device", "telemetry", "fan-1", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["metrics"]["temperature_c"], 45.3);  // the bare record
  EXPECT_EQ(doc["updated_at"], "2026-07-22T10:00:00.75Z");

  // Two hosts: rows of the one that answered, its footer lines, then the failure.
  ASSERT_TRUE(b_.sim->InjectFault(
      Answer(kTelemetryRoute, 500, R"({"code":"INTERNAL","message":"sensor bus stalled"})")));
  // b's 500 has the default count of 1. With two hosts, each row gets a PROFILE column and the
  // footer turns into "a:"-prefixed lines in schema=/updated= form.
  auto two = Tarn({"device", "telemetry", "fan-1", "--profile", "a,b"});
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_EQ(two.out,
            "PROFILE  METRIC         VALUE\n"
            "a        fan_rpm        1.234567e+06\n"
            "a        percent        85\n"
            "a        target         0.5\n"
            "a        temperature_c  45.3\n"
            "\n"
            "a: schema=fan.telemetry.v1 updated=2026-07-22 05:00:00\n"
            "a: invalid: temp_a, temp_b\n");
  EXPECT_EQ(two.err,
            "error: b: INTERNAL: sensor bus stalled\n"
            "Error: 1 of 2 profiles failed\n");

  auto missing = Tarn({"device", "telemetry", "fan-9"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Error: NOT_FOUND: device fan-9 not found\n");
}

TEST_F(DeviceTelemetryTest, HistoryTrendsAreTheSameInBothOrders) {
  StartHosts("127.0.5.3");
  // b skips the third point, so its fourth value starts afresh.
  const std::vector<std::string> points = {
      R"({"time":"2026-07-22T10:00:00Z","metrics":{"a":10,"b":0}})",
      R"({"time":"2026-07-22T10:00:05Z","metrics":{"a":10.05,"b":-0.06}})",
      R"({"time":"2026-07-22T10:00:10Z","metrics":{"a":10.2}})",
      R"({"time":"2026-07-22T10:00:15Z","metrics":{"a":10.2,"b":5}})"};
  // Two answers are queued and served in injection order: the ascending list to the first run, the
  // reversed list to the second.
  ASSERT_TRUE(a_.sim->InjectFault(
      Answer(kHistoryRoute, 200,
             Points(points[0] + "," + points[1] + "," + points[2] + "," + points[3]))));
  ASSERT_TRUE(a_.sim->InjectFault(
      Answer(kHistoryRoute, 200,
             Points(points[3] + "," + points[2] + "," + points[1] + "," + points[0]))));
  // Each arrow compares a value with the previous point in time, not with the row printed above
  // it. That is why both runs expect the same rows. 10 to 10.05 shows no arrow, 0 to -0.06 shows
  // ↓, 10.05 to 10.2 shows ↑, and 10.2 to 10.2 shows none. After b's gap, 5 has nothing to compare
  // with.
  const std::vector<std::string> rows = {
      "2026-07-22 05:00:00  10      0\n", "2026-07-22 05:00:05  10.05   -0.06 \u2193\n",
      "2026-07-22 05:00:10  10.2 \u2191  -\n", "2026-07-22 05:00:15  10.2    5\n"};
  const std::string header = "TIME                 a       b\n";

  // --limit is sent to the host as a query. The order of the rows comes from the answer.
  auto asc = Tarn({"device", "telemetry", "fan-1", "--history", "--limit", "4"});
  EXPECT_EQ(asc.exit_code, 0) << asc.err;
  EXPECT_EQ(asc.out, header + rows[0] + rows[1] + rows[2] + rows[3]);

  auto desc = Tarn({"device", "telemetry", "fan-1", "--history", "--order", "desc", "--limit", "-5",
                    "--minutes", "30", "--to", "2026-07-22T10:00:20+02:00"});
  EXPECT_EQ(desc.exit_code, 0) << desc.err;
  EXPECT_EQ(desc.out, header + rows[3] + rows[2] + rows[1] + rows[0]);

  auto seen = DeviceRequests(a_);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["query"], "limit=4");
  // Here the parameters appear as minutes, order, to.
  EXPECT_EQ(seen[1]["query"], "minutes=30&order=desc&to=2026-07-22T10:00:20+02:00");

  // An empty window prints one line instead of a header.
  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, Points(""))));
  auto empty = Tarn({"device", "telemetry", "fan-1", "--history"});
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "No history points in the window.\n");
}

TEST_F(DeviceTelemetryTest, HistoryOverTwoHostsHasTheUnionOfTheirMetrics) {
  StartHosts("127.0.5.4", "127.0.5.5");
  const std::string a_points = Points(R"({"time":"2026-07-22T10:00:00Z","metrics":{"x":1,"y":2}},
                                         {"time":"2026-07-22T10:00:05Z","metrics":{"x":1,"y":3}})");
  const std::string b_points = Points(R"({"time":"2026-07-22T10:00:00Z","metrics":{"z":4,"y":3}})");
  // count 2 lets each host answer both the merged run and the --per-profile run.
  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, a_points, 2)));
  ASSERT_TRUE(b_.sim->InjectFault(Answer(kHistoryRoute, 200, b_points, 2)));

  auto merged = Tarn({"device", "telemetry", "fan-1", "--history", "--profile", "a,b"});
  EXPECT_EQ(merged.exit_code, 0) << merged.err;
  // The columns are the union of both hosts' metrics, in name order. A metric a host lacks shows
  // "-".
  EXPECT_EQ(merged.out,
            "PROFILE  TIME                 x  y    z\n"
            "a        2026-07-22 05:00:00  1  2    -\n"
            "a        2026-07-22 05:00:05  1  3 \u2191  -\n"
            // trends never run from one host into the next
            "b        2026-07-22 05:00:00  -  3    4\n");

  auto blocks =
      Tarn({"device", "telemetry", "fan-1", "--history", "--profile", "a,b", "--per-profile"});
  EXPECT_EQ(blocks.exit_code, 0) << blocks.err;
  // Each block lists only its own host's metrics, sorted: b's answer has z before y, but y comes
  // first.
  EXPECT_EQ(blocks.out,
            "profile: a\n"
            "TIME                 x  y\n"
            "2026-07-22 05:00:00  1  2\n"
            "2026-07-22 05:00:05  1  3 \u2191\n"
            "\n"
            "profile: b\n"
            "TIME                 y  z\n"
            "2026-07-22 05:00:00  3  4\n");

  // Nothing from a, b failing: the empty text once, then the failure.
  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, Points(""))));
  // This run gets one line of empty text for a, and b's failure goes to stderr only.
  ASSERT_TRUE(b_.sim->InjectFault(Answer(kHistoryRoute, 503, "upstream down")));
  auto failing = Tarn({"device", "telemetry", "fan-1", "--history", "--profile", "a,b"});
  EXPECT_EQ(failing.exit_code, 1);
  EXPECT_EQ(failing.out, "No history points in the window.\n");
  EXPECT_EQ(failing.err,
            "error: b: unexpected response: 503 Service Unavailable\n"
            "Error: 1 of 2 profiles failed\n");
}

// The structured history is written as the answers are decoded again; an answer that does not
// decode still prints nothing for one host and is that host's error entry among several, and of
// a duplicated list member only the last counts, as a decoded record has it.
TEST_F(DeviceTelemetryTest, HistoryDocumentsOfAnswersThatDecodeAndThatDoNot) {
  StartHosts("127.0.5.20", "127.0.5.21");
  const std::string good = Points(R"({"time":"2026-07-22T10:00:00Z","metrics":{"y":2,"x":1.5}},
                                     {"time":"2026-07-22T10:00:05.25+02:00","metrics":{}})");
  const std::string bad = Points(R"({"time":"2026-07-22T10:00:00Z","metrics":{"x":1}},
                                    {"time":"2026-07-22T10:00:05Z","metrics":{"x":"high"}})");
  // Index 1 is the second point, whose x is the string "high".
  const std::string bad_error =
      R"(json: GetDeviceTelemetryHistoryResponse.data[1].metrics["x"]: expected number, got string)";
  // The expected re-encoding of good: keys are sorted (x before y, metrics before time) and time
  // strings are kept verbatim, offset and fraction included. The first line has no indent because
  // callers supply it.
  const std::string good_points =
      "{\n"
      "    \"metrics\": {\n"
      "      \"x\": 1.5,\n"
      "      \"y\": 2\n"
      "    },\n"
      "    \"time\": \"2026-07-22T10:00:00Z\"\n"
      "  },\n"
      "  {\n"
      "    \"metrics\": {},\n"
      "    \"time\": \"2026-07-22T10:00:05.25+02:00\"\n"
      "  }";
  // Puts a backslash before every quote. The next search starts at at+2, skipping the quote that
  // just moved one place right: `a"b` becomes `a\"b`, and the search resumes after that quote.
  auto escaped = [](std::string text) {
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2)) {
      text.insert(at, "\\");
    }
    return text;
  };
  // Adds `by` after every newline but not before the first line. The caller already placed the
  // first line at the deeper indent.
  auto indented = [](std::string text, const std::string& by) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      text.insert(at + 1, by);
    }
    return text;
  };

  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, good)));
  auto one = Tarn({"device", "telemetry", "fan-1", "--history", "-o", "json"});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  // A single host's json is the bare list of points.
  EXPECT_EQ(one.out, "[\n  " + good_points + "\n]\n");

  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, bad)));
  auto failed = Tarn({"device", "telemetry", "fan-1", "--history", "-o", "json"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "");
  // For one host, an answer that fails to decode prints nothing to stdout and exits 1 with the
  // decode path in the message.
  EXPECT_EQ(failed.err, "Error: " + bad_error + "\n");

  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, good)));
  ASSERT_TRUE(b_.sim->InjectFault(Answer(kHistoryRoute, 200, bad)));
  auto both = Tarn({"device", "telemetry", "fan-1", "--history", "-o", "json", "--profile", "a,b"});
  EXPECT_EQ(both.exit_code, 1);
  // Among several hosts, the failing one becomes an {profile, error} entry with the message
  // escaped as a json string. stderr stays empty but the exit code is still 1.
  EXPECT_EQ(both.out,
            "[\n"
            "  {\n"
            "    \"profile\": \"a\",\n"
            "    \"data\": [\n      " +
                indented(good_points, "    ") +
                "\n"
                "    ]\n"
                "  },\n"
                "  {\n"
                "    \"profile\": \"b\",\n"
                "    \"error\": \"" +
                escaped(bad_error) +
                "\"\n"
                "  }\n"
                "]\n");
  EXPECT_EQ(both.err, "");

  struct Case {
    std::string answer, out;
  };
  // In each answer the last "data" member wins. A valid list gives good_points, a trailing null
  // prints "null", and a trailing empty list prints "[]".
  const std::vector<Case> duplicates = {
      {R"({"data":[{"time":"2026-07-22T10:00:09Z","metrics":{"z":3}}],)"
       R"("data":[{"time":"2026-07-22T10:00:00Z","metrics":{"y":2,"x":1.5}},)"
       R"({"time":"2026-07-22T10:00:05.25+02:00","metrics":{}}]})",
       "[\n  " + good_points + "\n]\n"},
      {R"({"data":[{"time":"2026-07-22T10:00:09Z","metrics":{"z":3}}],"data":null})", "null\n"},
      {R"({"data":null,"data":[]})", "[]\n"},
  };
  for (const auto& c : duplicates) {
    ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, c.answer)));
    auto got = Tarn({"device", "telemetry", "fan-1", "--history", "-o", "json"});
    EXPECT_EQ(got.exit_code, 0) << c.answer << "\n" << got.err;
    EXPECT_EQ(got.out, c.out) << c.answer;
  }
}

TEST_F(DeviceTelemetryTest, WatchAppendsPollsUntilInterrupted) {
  StartHosts("127.0.5.6");
  // The queued answers are: a first window of two points, one 500, a point that adds fan_rpm, one
  // more point, and then empty windows forever (count -1).
  ASSERT_TRUE(a_.sim->InjectFault(Answer(
      kHistoryRoute, 200,
      Points(R"({"time":"2026-07-22T10:00:00Z","metrics":{"percent":40,"temperature_c":38.5}},
                {"time":"2026-07-22T10:00:05Z","metrics":{"percent":42,"temperature_c":38.5}})"))));
  ASSERT_TRUE(a_.sim->InjectFault(
      Answer(kHistoryRoute, 500, R"({"code":"INTERNAL","message":"history store busy"})")));
  ASSERT_TRUE(a_.sim->InjectFault(Answer(
      kHistoryRoute, 200,
      Points(R"({"time":"2026-07-22T10:00:10Z","metrics":{"percent":40,"temperature_c":1234.5,
                                                          "fan_rpm":900}})"))));
  ASSERT_TRUE(a_.sim->InjectFault(Answer(
      kHistoryRoute, 200,
      Points(R"({"time":"2026-07-22T10:00:15Z","metrics":{"percent":40,"temperature_c":38}})"))));
  ASSERT_TRUE(a_.sim->InjectFault(Answer(kHistoryRoute, 200, Points(""), -1)));

  // The run is interrupted once this row appears. 38 after 38.5 shows ↓.
  const std::string last_row = "2026-07-22 05:00:15  40       38 \u2193\n";
  auto r = Tarn(
      {"device", "telemetry", "fan-1", "--history", "-w", "--interval", "50ms", "--limit", "2"},
      {.signal_after = RunOptions::Signal{last_row, SIGINT}});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT);  // no handler: the interrupt ends the process at once
  // 42 after 40 shows ↑. At 10:00:10, 40 shows ↓ and 1234.5 shows ↑. The column widths stay those
  // set by the header.
  EXPECT_EQ(r.out,
            "TIME                 percent  temperature_c\n"
            "2026-07-22 05:00:00  40       38.5\n"
            "2026-07-22 05:00:05  42 \u2191     38.5\n"
            // fan_rpm came after the header: it never gets a column
            "2026-07-22 05:00:10  40 \u2193     1234.5 \u2191\n" +
                last_row);
  // A failed poll is reported on stderr and the watch keeps going.
  EXPECT_EQ(r.err,
            "Watching fan-1 telemetry history every 50ms (Ctrl+C to stop)...\n"
            "error: INTERNAL: history store busy\n");

  // The first window as asked, then every poll from just past the latest point seen.
  auto seen = DeviceRequests(a_);
  // At least four requests are made. Any further ones depend on how fast the interrupt arrived.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0]["query"], "limit=2");
  // Later polls ask from the latest point seen plus one nanosecond: 10:00:05Z becomes
  // 10:00:05.000000001Z, so that point is not fetched again. --limit is dropped after the first
  // request.
  EXPECT_EQ(seen[1]["query"], "from=2026-07-22T10:00:05.000000001Z");
  EXPECT_EQ(seen[2]["query"], "from=2026-07-22T10:00:05.000000001Z");  // again after the error
  EXPECT_EQ(seen[3]["query"], "from=2026-07-22T10:00:10.000000001Z");
  for (size_t i = 4; i < seen.size(); ++i) {  // polls that came before the interrupt landed
    EXPECT_EQ(seen[i]["path"], kHistoryPath);
    EXPECT_EQ(seen[i]["query"], "from=2026-07-22T10:00:15.000000001Z") << i;
  }
}

TEST_F(DeviceTelemetryTest, OptionChecks) {
  StartHosts("127.0.5.7", "127.0.5.8");
  struct Case {
    std::vector<std::string> args;
    bool usage;  // an argument check: the usage comes first
    std::string error;
  };
  // Cases with usage=true fail the argument check and print the usage text first. The others print
  // only the Error line.
  const Case cases[] = {
      {{}, true, "accepts 1 arg(s), received 0"},
      {{"fan-1", "--watch"}, true, "--watch/-w requires --history"},
      {{"fan-1", "--history", "-w", "--order", "desc"},
       true,
       "--order desc is incompatible with --watch (a live feed always grows oldest-first)"},
      {{"fan-1", "--history", "-w", "--interval", "0s"}, true, "--interval must be positive"},
      {{"fan-1", "--history", "-w", "--interval=-1s"}, true, "--interval must be positive"},
      {{"fan-1", "--history", "--order", "ASC"},
       false,
       R"(invalid --order "ASC" (expected asc or desc))"},
      {{"fan-1", "--history", "--from", "2026-07-22"},
       false,
       R"(invalid --from: parsing time "2026-07-22" as RFC 3339: invalid format)"},
      {{"fan-1", "--history", "-w", "--profile", "a,b"},
       false,
       "--watch requires exactly one profile, got 2"},
      {{"fan-1", "--history", "-w", "-o", "yaml"},
       false,
       "--watch doesn't support -o json (it always prints a live table)"},
  };
  for (const auto& c : cases) {
    // Each case's arguments follow "device telemetry".
    std::vector<std::string> args{"device", "telemetry"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Tarn(args);
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_EQ(r.out, "");
    if (c.usage) {
      EXPECT_TRUE(r.err.starts_with("Usage:\n  tarn device telemetry <device_id> [flags]\n"))
          << r.err;
      EXPECT_TRUE(r.err.ends_with("\n\nError: " + c.error + "\n")) << r.err;
    } else {
      EXPECT_EQ(r.err, "Error: " + c.error + "\n");
    }
  }
  // Every rejection happens before any request reaches either host.
  EXPECT_TRUE(DeviceRequests(a_).empty());
  EXPECT_TRUE(DeviceRequests(b_).empty());

  // Without --history the window options are not looked at.
  auto current = Tarn({"device", "telemetry", "fan-1", "--order", "ASC", "--from", "x"});
  EXPECT_EQ(current.exit_code, 0) << current.err;
}

}  // namespace
}  // namespace tarn::testsupport
