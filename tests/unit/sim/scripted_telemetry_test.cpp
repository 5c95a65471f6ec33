// Telemetry that a test scripts instead of the simulator's synthesis.
#include <gtest/gtest.h>

#include "sim/telemetry.h"

namespace tarn::sim {
namespace {

using nlohmann::json;

// Same instant as the telemetry tests, after both scripted points.
constexpr Nanos kScriptNow = 1'800'000'000 * kSecond;

TEST(ScriptedTelemetryTest, ScriptedPointsReplaceSynthesisAndMayLackMetrics) {
  Machine machine = DefaultMachine(1);
  const Device& fan = *machine.Find("fan-8086:1001-i2c0-69");
  TelemetryStore store(1, 5 * kSecond, 10 * 60 * kSecond, 1000);
  // The points are given newest first; History returns them in time order.
  ASSERT_TRUE(store.Script(fan, json::parse(R"([
      {"time": "2027-01-15T07:00:05Z", "metrics": {"fan_rpm": 900}},
      {"time": "2027-01-15T07:00:00Z", "metrics": {"fan_rpm": 800, "temperature_c": 41.5}}])")));
  const auto& samples = store.History(fan, kScriptNow);
  ASSERT_EQ(samples.size(), 2u);
  std::vector<const Sample*> all{&samples[0], &samples[1]};
  // Values come back as doubles, and a point lacking a metric simply omits it.
  EXPECT_EQ(store.Points(fan, all),
            json::parse(R"([{"metrics": {"fan_rpm": 800.0, "temperature_c": 41.5},
                              "time": "2027-01-15T07:00:00Z"},
                             {"metrics": {"fan_rpm": 900.0}, "time": "2027-01-15T07:00:05Z"}])"));

  // A live sample added after the script shows only its own metric in Current.
  ASSERT_TRUE(store.Append(fan, {{"temperature_c", 39}}, kScriptNow));
  json current = store.Current(fan, kScriptNow);
  EXPECT_EQ(current["metrics"], json::parse(R"({"temperature_c": 39.0})"));
  // A minute later there are still only three samples, so nothing is synthesised between them.
  EXPECT_EQ(store.History(fan, kScriptNow + 60 * kSecond).size(), 3u);

  struct Case {
    json points;
    std::string error;
  } bad[] = {
      {json::parse(R"([{"time": "2027-01-15T07:00:00Z", "metrics": {"rpm": 1}}])"),
       "unknown metric rpm for schema fan.telemetry.v1"},
      {json::parse(R"([{"metrics": {}}])"), "every point needs a time"},
      {json::parse(R"([{"time": "x", "metrics": {}}])"),
       "parsing time \"x\" as RFC 3339: invalid format"},
      {json::parse(R"([{"time": "2027-01-15T07:00:00Z", "metrics": {"fan_rpm": "fast"}}])"),
       "metric fan_rpm must be a number"},
      {json::parse(R"({"time": "2027-01-15T07:00:00Z"})"), "points must be a list"},
  };
  // Each malformed script is refused with its message.
  for (const auto& c : bad) {
    auto r = store.Script(fan, c.points);
    ASSERT_FALSE(r) << c.points.dump();
    EXPECT_EQ(r.error().message(), c.error) << c.points.dump();
  }
}

}  // namespace
}  // namespace tarn::sim
