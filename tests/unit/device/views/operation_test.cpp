/*
 * Tests how device operations are shown. operationPairs turns one operation into labelled lines.
 * printOperations prints the results of one or several profiles as text, JSON or YAML and folds
 * their failures into one returned error. Each result holds a profile name, the operation and a
 * fetch error, and the waited flag decides whether an operation that ended failed or canceled
 * counts as an error. Times are rendered in the local zone, which the fixture pins to Asia/Tokyo.
 */
#include "cmd/device/views/operation.h"

#include <gtest/gtest.h>

#include "output/color.h"
#include "tests/support/time_zone.h"

namespace tarn::cmd::device {
namespace {

dm::Operation operation(std::string_view json) {
  auto parsed = dm::FromJSONText<dm::Operation>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(dm::Operation{});
}

// Builds an operation whose id and state vary while command, device and timestamps stay fixed. The
// strings are spliced into the JSON unescaped, so ids and states must contain no quotes.
dm::Operation withState(std::string id, std::string state) {
  return operation(R"({"command":"power-on","created_at":"2026-07-01T10:00:00Z",
                       "device_id":"bay-1","id":")" +
                   id + R"(","state":")" + state + R"(","updated_at":"2026-07-01T10:00:02Z"})");
}

class OperationViewTest : public ::testing::Test {
 protected:
  // Tokyo is UTC+9 with no daylight saving, so every expected local time is the UTC instant plus
  // nine hours.
  testsupport::ScopedTimeZone zone_{"Asia/Tokyo"};
};

TEST_F(OperationViewTest, PairsShowErrorAndNonEmptyResult) {
  auto failed = operation(R"({
    "command": "power-on", "created_at": "2026-07-01T23:59:59.999Z", "device_id": "bay-7",
    "error": {"code": "BAY_EMPTY", "message": "bay-7 holds no disk", "retryable": false},
    "id": "op-000002", "result": {}, "state": "failed", "updated_at": "2026-07-02T01:00:00+02:00"
  })");
  // Created is 23:59:59.999Z plus nine hours, shown as 08:59:59 the next day with the fraction
  // dropped. Updated is 01:00+02:00, which is 23:00Z, so it shows 08:00:00. Default Colors leaves
  // the state uncoloured.
  const std::vector<output::Pair> want_failed = {
      {"ID", "op-000002"},
      {"Device", "bay-7"},
      {"Command", "power-on"},
      {"State", "failed"},
      {"Created", "2026-07-02 08:59:59"},
      {"Updated", "2026-07-02 08:00:00"},
      {"Error", "BAY_EMPTY: bay-7 holds no disk"},  // the empty result shows no line
  };
  EXPECT_EQ(operationPairs(output::Colors(), failed), want_failed);

  auto done = operation(R"({
    "command": "clean", "created_at": "2026-07-01T00:00:00Z", "device_id": "disk-sda",
    "id": "op-1", "state": "succeeded", "updated_at": "2026-07-01T00:00:03Z",
    "result": {"would_free_bytes": 1234567890, "dry_run": true,
               "detail": {"z": [1, 2.5, "<x>"], "a": null}}
  })");
  auto pairs = operationPairs(output::Colors(), done);
  ASSERT_EQ(pairs.size(), 7u);
  EXPECT_EQ(pairs[6], output::Pair("Result", R"({"detail":{"a":null,"z":[1,2.5,"\u003cx\u003e"]},)"
                                             R"("dry_run":true,"would_free_bytes":1234567890})"));

  const output::Colors on(true);
  // Index 3 is the State pair, and a running state is coloured when colour is on.
  EXPECT_EQ(operationPairs(on, withState("op-1", "running"))[3],
            output::Pair("State", on.Yellow("running")));
}

// With a single unnamed profile there is no header, and errors are returned rather than written to
// stderr.
TEST_F(OperationViewTest, OneProfile) {
  struct Case {
    OperationResults results;
    bool waited;
    bool printed;
    const char* error;  // "" for success
  };
  // A fetch error suppresses all output and its message becomes the error. A failed or canceled
  // state becomes an error only when the caller waited.
  const Case cases[] = {
      {{{"", withState("op-1", "pending"), {}}}, false, true, ""},
      {{{"", withState("op-1", "failed"), {}}}, false, true, ""},  // not waited: not an error
      {{{"", withState("op-1", "succeeded"), {}}}, true, true, ""},
      {{{"", withState("op-1", "failed"), {}}}, true, true, "operation op-1 failed"},
      {{{"", withState("op-1", "canceled"), {}}}, true, true, "operation op-1 canceled"},
      {{{"", withState("op-1", "running"), Error("NOT_FOUND: gone")}},
       true,
       false,
       "NOT_FOUND: gone"},
  };
  for (const auto& c : cases) {
    output::CapturedStreams io;
    auto r = printOperations(io.Streams(), c.results, c.waited);
    EXPECT_EQ(r ? "" : r.error().message(), c.error);
    EXPECT_EQ(io.Err(), "");
    if (c.printed) {
      EXPECT_TRUE(io.Out().starts_with("ID:       op-1\nDevice:   bay-1\n")) << io.Out();
    } else {
      EXPECT_EQ(io.Out(), "");
    }
  }

  // In JSON the single operation is printed as the bare object, with no profile wrapper, and the
  // error is still returned.
  output::CapturedStreams io;
  io.Streams().format = "json";
  auto r = printOperations(io.Streams(), {{"", withState("op-1", "failed"), {}}}, true);
  EXPECT_EQ(r.error().message(), "operation op-1 failed");
  auto doc = nlohmann::json::parse(io.Out());
  EXPECT_EQ(doc["id"], "op-1");  // the bare operation
  EXPECT_EQ(doc["state"], "failed");
}

TEST_F(OperationViewTest, SeveralProfilesCountEachFailureOnce) {
  const OperationResults results = {
      {"a", withState("op-1", "succeeded"), {}},
      {"b", {}, Error("CAPABILITY_NOT_SUPPORTED: no")},
      {"c", withState("op-3", "failed"), {}},
      {"d", withState("op-4", "running"), Error("context canceled")},  // polling failed
  };

  output::CapturedStreams plain;
  // Without waiting only b and d count, as both carry an error. They are written to stderr with
  // their profile name and left out of stdout, where the printed blocks are separated by a blank
  // line.
  auto r = printOperations(plain.Streams(), results, false);
  EXPECT_EQ(r.error().message(), "2 of 4 profiles failed");
  EXPECT_EQ(plain.Out(),
            "profile: a\n"
            "ID:       op-1\nDevice:   bay-1\nCommand:  power-on\nState:    succeeded\n"
            "Created:  2026-07-01 19:00:00\nUpdated:  2026-07-01 19:00:02\n"
            "\n"
            "profile: c\n"
            "ID:       op-3\nDevice:   bay-1\nCommand:  power-on\nState:    failed\n"
            "Created:  2026-07-01 19:00:00\nUpdated:  2026-07-01 19:00:02\n");
  EXPECT_EQ(plain.Err(),
            "error: b: CAPABILITY_NOT_SUPPORTED: no\n"
            "error: d: context canceled\n");

  output::CapturedStreams waited;
  // Waiting adds c, whose state is failed, giving 3 of 4. Stdout is unchanged because c is printed
  // either way.
  r = printOperations(waited.Streams(), results, true);
  EXPECT_EQ(r.error().message(), "3 of 4 profiles failed");
  EXPECT_EQ(waited.Out(), plain.Out());
  EXPECT_EQ(waited.Err(),
            "error: b: CAPABILITY_NOT_SUPPORTED: no\n"
            "error: c: operation op-3 failed\n"
            "error: d: context canceled\n");

  // JSON output is an array of {"profile","data"} objects, in input order, for the results without
  // an error.
  output::CapturedStreams json;
  json.Streams().format = "json";
  r = printOperations(json.Streams(), results, true);
  EXPECT_EQ(r.error().message(), "3 of 4 profiles failed");
  auto doc = nlohmann::ordered_json::parse(json.Out());
  ASSERT_EQ(doc.size(), 2u);  // failed submissions and polls are left out
  EXPECT_EQ(doc[0].dump(), R"({"profile":"a","data":)" + dm::ToJSON(results[0].Value).dump() + "}");
  EXPECT_EQ(doc[1]["profile"], "c");
  EXPECT_EQ(json.Err(), waited.Err());

  // With colour on, the profile header is bold and only the "error:" prefix is red.
  output::CapturedStreams colored;
  const output::Colors on(true);
  colored.Streams().color = on;
  r = printOperations(colored.Streams(), {results[0], results[1]}, false);
  EXPECT_TRUE(colored.Out().starts_with(on.Bold("profile: a") + "\n")) << colored.Out();
  EXPECT_EQ(colored.Err(), on.Red("error:") + " b: CAPABILITY_NOT_SUPPORTED: no\n");
}

// When every profile succeeds nothing goes to stderr. The YAML list holds one mapping per profile,
// with data before profile.
TEST_F(OperationViewTest, SeveralProfilesAllSucceeded) {
  output::CapturedStreams io;
  io.Streams().format = "yaml";
  auto r = printOperations(
      io.Streams(),
      {{"a", withState("op-1", "succeeded"), {}}, {"b", withState("op-2", "succeeded"), {}}}, true);
  EXPECT_TRUE(r) << r.error().message();
  EXPECT_EQ(io.Err(), "");
  EXPECT_TRUE(io.Out().starts_with("- data:\n    command: power-on\n")) << io.Out();
  EXPECT_NE(io.Out().find("\n  profile: b\n"), std::string::npos) << io.Out();
}

}  // namespace
}  // namespace tarn::cmd::device
