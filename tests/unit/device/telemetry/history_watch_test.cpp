// The live history feed: its printer, its rows across polls, and the polling loop driven by a
// fake clock against a fake host.
#include "cmd/device/telemetry/history_watch.h"

#include <gtest/gtest.h>

#include "cmd/device/telemetry/history_table.h"
#include "cmd/device/telemetry/history_watch_writer.h"
#include "output/color.h"
#include "tests/support/fake_transport.h"
#include "tests/support/time_zone.h"

namespace tarn::cmd::device {
namespace {

using testsupport::FakeTransport;
using testsupport::JSONResponse;
using testsupport::REST;
using testsupport::TransportError;

// The marks are held as strings, so expected output lines can splice them in.
const std::string kUpMark(kTrendUp);
const std::string kDownMark(kTrendDown);
// Every fetch in these tests goes to this path; each test adds its own query.
constexpr const char* kHistory = "/v1/device_management/devices/fan-1/telemetry/history";

// Now() is fixed until a Sleep, which moves it on by the time asked; after `sleeps` sleeps the
// context is taken to have ended.
class FakeClock : public cmdutil::Clock {
 public:
  // sleeps is how many Sleep calls succeed before the watch is told its context has ended.
  FakeClock(Time start, int sleeps) : now_(start), sleeps_left_(sleeps) {}
  Time Now() const override { return now_; }
  // The Clock interface makes these methods const, so the fake's state is mutable. Sleep returns
  // false once the sleeps are used up, which ends the polling loop. Each successful sleep is
  // recorded and moves Now() forward.
  bool Sleep(const http::Context&, std::chrono::milliseconds d) const override {
    if (sleeps_left_ == 0) return false;
    --sleeps_left_;
    slept_.push_back(d);
    Advance(d);
    return true;
  }
  // Adds a duration to the time, carrying whole seconds out of the nanoseconds. For example, 1500
  // ms from 10:00:06.0 gives 1,500,000,000 ns, so one second is carried and 500,000,000 ns remain.
  void Advance(std::chrono::nanoseconds d) const {
    int64_t nanos = now_.nanos + d.count();
    now_.unix_seconds += nanos / 1'000'000'000;
    now_.nanos = static_cast<int32_t>(nanos % 1'000'000'000);
  }
  const std::vector<std::chrono::milliseconds>& slept() const { return slept_; }

 private:
  mutable Time now_;
  mutable int sleeps_left_;
  mutable std::vector<std::chrono::milliseconds> slept_;
};

class HistoryWatchTest : public ::testing::Test {
 protected:
  // Each client talks to the same fake transport under the profile name "nas"; asking for two
  // checks the one-profile rule.
  std::vector<namedClient> clientsOf(FakeTransport& fake, int count = 1) {
    std::vector<namedClient> clients;
    for (int i = 0; i < count; ++i) {
      auto client = dm::NewClientWithResponses(
          "http://127.0.0.1/v1/device_management",
          {dm::WithHTTPClient(
              std::make_shared<const http::Client>(http::Client{fake.Transport()}))});
      EXPECT_TRUE(client) << client.error().message();
      clients.push_back({"nas", std::move(*client)});
    }
    return clients;
  }

  // UTC keeps printed times equal to the times in the responses.
  testsupport::ScopedTimeZone zone_{"UTC"};
};

// Each print widens a column only when a cell needs it, and rows already printed are not redone.
// "1 ↑" counts as three characters. A cell past the known columns is printed without a width being
// kept for it, and columns are two spaces apart.
TEST(HistoryWatchWriterTest, WidthsOnlyGrowAndEarlierRowsStayAsPrinted) {
  output::CapturedStreams captured;
  historyWatchWriter writer{{4, 1, 1}};
  writer.print(captured.Streams(), {{"TIME", "a", "b"}, {"t1", "1 \u2191", "2"}});
  writer.print(captured.Streams(), {{"t2", "12345", "3"}, {"t3", "1", "4"}});
  writer.print(captured.Streams(), {{"t4", "1", "2", "beyond"}});
  EXPECT_EQ(captured.Out(),
            "TIME  a    b\n"
            "t1    1 \u2191  2\n"  // the arrow counts as one character
            "t2    12345  3\n"
            "t3    1      4\n"
            "t4    1      2  beyond\n");
  EXPECT_EQ(writer.widths, (std::vector<size_t>{4, 5, 1}));
}

// memory holds the last value shown for each column across calls. a is missing at 10:00:05 and
// shows "-", then 45 is compared with the remembered 40 and goes up. b has no earlier value, so 1
// has no mark and 0.5 goes down. "new" is not a column and is not remembered.
TEST(HistoryRowsAppendingTest, ComparesWithTheLastValueShownAcrossGaps) {
  testsupport::ScopedTimeZone zone("UTC");
  auto at = [](const char* text, dm::MetricValues metrics) {
    return dm::TelemetryPoint{std::move(metrics), *ParseRFC3339(text)};
  };
  std::map<std::string, float> memory{{"a", 40}};
  auto rows = historyRowsAppending({at("2026-07-22T10:00:05Z", {{"b", 1}, {"new", 7}}),
                                    at("2026-07-22T10:00:10Z", {{"a", 45}, {"b", 0.5f}})},
                                   {"a", "b"}, memory);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"2026-07-22 10:00:05", "-", "1"},
                      {"2026-07-22 10:00:10", "45" + kUpMark, "0.5" + kDownMark}}));
  EXPECT_EQ(memory, (std::map<std::string, float>{{"a", 45}, {"b", 0.5f}}));  // "new" ignored
}

TEST_F(HistoryWatchTest, FeedAcrossPolls) {
  FakeTransport fake;
  // The first window asks for the newest two points.
  fake.Register(REST("GET", std::string(kHistory) + "?limit=2"), JSONResponse(200, R"({"data":[
                  {"time":"2026-07-22T10:00:00Z","metrics":{"percent":40,"temperature_c":38.5}},
                  {"time":"2026-07-22T10:00:05Z","metrics":{"percent":42,"temperature_c":38.5}}]})"));
  // Later polls ask from one nanosecond after the newest time printed, with the colons escaped in
  // the query.
  const std::string after_first =
      std::string(kHistory) + "?from=2026-07-22T10%3A00%3A05.000000001Z";
  // A 500 and then a transport error are registered for this query before its data. Each failure
  // is printed to stderr, and the next poll repeats the same query.
  fake.Register(REST("GET", after_first),
                JSONResponse(500, R"({"code":"INTERNAL","message":"boom","retryable":true})"));
  // A failed poll asks again from the same place.
  fake.Register(REST("GET", after_first), TransportError("connection refused"));
  fake.Register(REST("GET", after_first), JSONResponse(200, R"({"data":[
                  {"time":"2026-07-22T10:00:10Z","metrics":{"temperature_c":1234.5,"fan_rpm":900}},
                  {"time":"2026-07-22T10:00:15Z","metrics":{"percent":41.5,"temperature_c":38}}]})"));
  fake.Register(REST("GET", std::string(kHistory) + "?from=2026-07-22T10%3A00%3A15.000000001Z"),
                JSONResponse(200, R"({"data":[]})"));

  output::CapturedStreams captured;
  // Four sleeps give four polls after the first fetch: the 500, the refused connection, the data
  // and the empty window. The fifth sleep fails and the watch returns success.
  FakeClock clock(*ParseRFC3339("2026-07-22T10:00:06Z"), 4);
  auto r =
      watchTelemetryHistory(captured.Streams(), http::Context::Background(), clock, clientsOf(fake),
                            "fan-1", HistoryOptions{.limit = 2}, std::chrono::milliseconds(1500));
  ASSERT_TRUE(r) << r.error().message();
  // The header is fixed by the first window's metrics. The notice with the interval, 1.5s, goes to
  // stderr ahead of the error lines.
  EXPECT_EQ(captured.Out(),
            "TIME                 percent  temperature_c\n"
            "2026-07-22 10:00:00  40       38.5\n"
            "2026-07-22 10:00:05  42 \u2191     38.5\n"
            // fan_rpm came after the header: no column. The wider value moves nothing before it.
            "2026-07-22 10:00:10  -        1234.5 \u2191\n"
            // percent is compared with 42, shown two polls ago.
            "2026-07-22 10:00:15  41.5 \u2193   38 \u2193\n");
  EXPECT_EQ(captured.Err(),
            "Watching fan-1 telemetry history every 1.5s (Ctrl+C to stop)...\n"
            "error: INTERNAL: boom\n"
            "error: connection refused\n");
  // Every sleep is the interval asked for.
  EXPECT_EQ(clock.slept(),
            std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(1500)));
}

// An empty first window prints nothing, not even the header. The header appears with the first
// points, and its columns come from those points.
TEST_F(HistoryWatchTest, AnEmptyFirstWindowPrintsTheHeaderWithTheFirstPoints) {
  FakeTransport fake;
  fake.Register(REST("GET", std::string(kHistory) + "?minutes=5"),
                JSONResponse(200, R"({"data":[]})"));
  // Nothing seen and no --from: everything after the zero time, and nothing else.
  fake.Register(REST("GET", std::string(kHistory) + "?from=0001-01-01T00%3A00%3A00.000000001Z"),
                JSONResponse(200, R"({"data":null})"));
  // The first poll's null data counts as an empty window; this second registration answers the
  // poll after it.
  fake.Register(REST("GET", std::string(kHistory) + "?from=0001-01-01T00%3A00%3A00.000000001Z"),
                JSONResponse(200, R"({"data":[
                  {"time":"2026-07-22T10:00:00Z","metrics":{"a":1}},
                  {"time":"2026-07-22T10:00:05Z","metrics":{"a":2,"b":3}}]})"));

  output::CapturedStreams captured;
  // Two sleeps: the poll that gets null, then the poll that gets points.
  FakeClock clock(*ParseRFC3339("2026-07-22T10:00:06Z"), 2);
  auto r =
      watchTelemetryHistory(captured.Streams(), http::Context::Background(), clock, clientsOf(fake),
                            "fan-1", HistoryOptions{.minutes = 5}, std::chrono::seconds(5));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(captured.Out(),
            "TIME                 a    b\n"
            "2026-07-22 10:00:00  1    -\n"
            "2026-07-22 10:00:05  2 \u2191  3\n");
  EXPECT_EQ(captured.Err(), "Watching fan-1 telemetry history every 5s (Ctrl+C to stop)...\n");
}

// The --from value is sent as typed, offset included and escaped. The later poll keeps that
// offset, one nanosecond past it. Both windows are empty, so nothing is printed.
TEST_F(HistoryWatchTest, TheFromOptionIsWhereTheFeedStarts) {
  FakeTransport fake;
  fake.Register(REST("GET", std::string(kHistory) + "?from=2026-07-22T12%3A00%3A00%2B02%3A00"),
                JSONResponse(200, R"({"data":[]})"));
  fake.Register(
      REST("GET", std::string(kHistory) + "?from=2026-07-22T12%3A00%3A00.000000001%2B02%3A00"),
      JSONResponse(200, R"({"data":[]})"));
  output::CapturedStreams captured;
  FakeClock clock(*ParseRFC3339("2026-07-22T10:00:06Z"), 1);
  auto r = watchTelemetryHistory(
      captured.Streams(), http::Context::Background(), clock, clientsOf(fake), "fan-1",
      HistoryOptions{.from = "2026-07-22T12:00:00+02:00"}, std::chrono::seconds(1));
  EXPECT_TRUE(r);
  EXPECT_EQ(captured.Out(), "");
}

// Each of these fails before anything is written or any sleep is taken. yaml is refused in the
// same words as json. Only the last case sends a request, and its refusal is returned as the
// error.
TEST_F(HistoryWatchTest, FailuresBeforeTheFeedStarts) {
  struct Case {
    const char* name;
    int clients;
    const char* format;
    HistoryOptions opts;
    bool fetches;  // the first window is asked for (and refused)
    const char* error;
  };
  const Case cases[] = {
      {"two profiles", 2, "table", {}, false, "--watch requires exactly one profile, got 2"},
      {"json",
       1,
       "json",
       {},
       false,
       "--watch doesn't support -o json (it always prints a live table)"},
      {"yaml, in the same words",
       1,
       "yaml",
       {},
       false,
       "--watch doesn't support -o json (it always prints a live table)"},
      {"bad order",
       1,
       "table",
       {.order = "up"},
       false,
       R"(invalid --order "up" (expected asc or desc))"},
      {"first fetch fails", 1, "table", {}, true, "NOT_FOUND: device fan-1 not found"},
  };
  for (const auto& c : cases) {
    FakeTransport fake;
    if (c.fetches) {
      fake.Register(REST("GET", kHistory),
                    JSONResponse(404, R"({"code":"NOT_FOUND","message":"device fan-1 not found",
                                          "retryable":false})"));
    }
    output::CapturedStreams captured;
    captured.Streams().format = c.format;
    // Three sleeps are allowed, so an empty slept() shows that polling never began.
    FakeClock clock(Time::FromUnix(0), 3);
    auto r =
        watchTelemetryHistory(captured.Streams(), http::Context::Background(), clock,
                              clientsOf(fake, c.clients), "fan-1", c.opts, std::chrono::seconds(1));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.error) << c.name;
    EXPECT_EQ(captured.Out(), "") << c.name;
    EXPECT_EQ(captured.Err(), "") << c.name;
    EXPECT_TRUE(clock.slept().empty()) << c.name;
  }
}

}  // namespace
}  // namespace tarn::cmd::device
