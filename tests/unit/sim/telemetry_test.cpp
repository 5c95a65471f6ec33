/*
 * Tests telemetry. TelemetryStore synthesises past samples on a fixed step and adds live ones as
 * time advances. ParseHistoryQuery turns query parameters into either a HistoryQuery or a 400
 * Reply, and SelectHistory then picks samples from the store's history. The fan test checks that
 * current metrics follow the fan's settings, with slowdown limited per sample.
 */
#include "sim/telemetry.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

using nlohmann::json;

constexpr Nanos kNow = 1'800'000'000 * kSecond;  // 2027-01-15T08:00:00Z, a multiple of 5 s

class HistoryTest : public ::testing::Test {
 protected:
  // A 5 s step and a ten-minute window, as the sample counts below show.
  HistoryTest() : store_(1, 5 * kSecond, 10 * 60 * kSecond, 1000) {
    machine_ = DefaultMachine(1);
    fan_ = machine_.Find("fan-8086:1001-i2c0-69");
  }

  // Times (as RFC 3339) of the points a query string selects, or the 400 message.
  std::vector<std::string> select(std::multimap<std::string, std::string> params) {
    // The query variant holds either the 400 Reply or a HistoryQuery.
    Request r;
    r.query = std::move(params);
    auto query = ParseHistoryQuery(r, kNow);
    if (auto* error = std::get_if<Reply>(&query)) {
      EXPECT_EQ(error->status, 400);
      return {"error: " + json::parse(error->body)["message"].get<std::string>()};
    }
    std::vector<std::string> times;
    for (const Sample* s :
         SelectHistory(store_.History(*fan_, kNow), std::get<HistoryQuery>(query))) {
      times.push_back(FormatNanos(s->time));
    }
    return times;
  }

  Machine machine_;
  Device* fan_ = nullptr;
  TelemetryStore store_;
};

TEST_F(HistoryTest, SynthesisesThePastAndKeepsLiveSamples) {
  const auto& samples = store_.History(*fan_, kNow);
  // 600 s divided by 5 s gives 120 steps, plus one for both ends.
  ASSERT_EQ(samples.size(), 121u);  // ten minutes at 5 s, both ends included
  EXPECT_EQ(samples.front().time, kNow - 600 * kSecond);
  EXPECT_EQ(samples.back().time, kNow);
  // Samples fall on the 5 s grid, so at +12 s only +5 and +10 are added.
  const auto& later = store_.History(*fan_, kNow + 12 * kSecond);
  EXPECT_EQ(later.size(), 123u);
  EXPECT_EQ(later.back().time, kNow + 10 * kSecond);
}

TEST_F(HistoryTest, HonoursWindowLimitAndOrder) {
  using V = std::vector<std::string>;
  // A limit keeps the newest points but still returns them oldest first.
  EXPECT_EQ(select({{"limit", "2"}}), (V{"2027-01-15T07:59:55Z", "2027-01-15T08:00:00Z"}));
  EXPECT_EQ(select({{"limit", "2"}, {"order", "desc"}}),
            (V{"2027-01-15T08:00:00Z", "2027-01-15T07:59:55Z"}));
  // Both from and to are inclusive.
  EXPECT_EQ(select({{"from", "2027-01-15T07:59:50Z"}, {"to", "2027-01-15T07:59:55Z"}}),
            (V{"2027-01-15T07:59:50Z", "2027-01-15T07:59:55Z"}));
  // A watch asks for everything after the last point it has, to the nanosecond.
  EXPECT_EQ(select({{"from", "2027-01-15T07:59:55.000000001Z"}}), (V{"2027-01-15T08:00:00Z"}));
  // The +02:00 offset turns 09:59:50 into 07:59:50Z.
  EXPECT_EQ(select({{"from", "2027-01-15T09:59:50+02:00"}}),
            (V{"2027-01-15T07:59:50Z", "2027-01-15T07:59:55Z", "2027-01-15T08:00:00Z"}));
  // One minute gives 12 steps plus one.
  EXPECT_EQ(select({{"minutes", "1"}}).size(), 13u);
  // from wins over the older minutes shorthand.
  EXPECT_EQ(select({{"minutes", "5"}, {"from", "2027-01-15T08:00:00Z"}}).size(), 1u);
  // With no parameters the whole window is returned.
  EXPECT_EQ(select({}).size(), 121u);
  EXPECT_TRUE(select({{"from", "2027-01-15T09:00:00Z"}}).empty());
}

TEST_F(HistoryTest, RejectsMalformedParameters) {
  using V = std::vector<std::string>;
  // order is case-sensitive, limit must be a positive integer, and minutes may not be negative.
  EXPECT_EQ(select({{"order", "ASC"}}), (V{"error: invalid order \"ASC\" (expected asc or desc)"}));
  EXPECT_EQ(select({{"limit", "0"}}), (V{"error: invalid limit \"0\""}));
  EXPECT_EQ(select({{"limit", "1.5"}}), (V{"error: invalid limit \"1.5\""}));
  EXPECT_EQ(select({{"from", "yesterday"}}),
            (V{"error: invalid from \"yesterday\" (expected RFC3339)"}));
  EXPECT_EQ(select({{"minutes", "-3"}}), (V{"error: invalid minutes \"-3\""}));
}

TEST(FanTelemetryTest, SpeedFollowsTheDutyItsSettingsAskFor) {
  Machine machine = DefaultMachine(1);
  Device fan = *machine.Find("fan-8086:1001-i2c0-69");
  fan.settings_values["mode"] = "manual";
  fan.settings_values["percent"] = 80;
  // With the duty set to 80 in manual mode, both target and percent read 80 straight away.
  TelemetryStore store(1, 5 * kSecond, 0, 100);
  json current = store.Current(fan, kNow);
  EXPECT_EQ(current["metrics"]["target"], 80);
  EXPECT_EQ(current["metrics"]["percent"], 80);
  EXPECT_NEAR(current["metrics"]["fan_rpm"].get<double>(), 1480, 15);
  // Slowing down is limited to ramp_down (5) per sample.
  fan.settings_values["percent"] = 30;
  json next = store.Current(fan, kNow + 5 * kSecond);
  EXPECT_EQ(next["metrics"]["target"], 30);
  // 80 minus a ramp of 5 gives 75 after one 5 s step, even though the target is 30.
  EXPECT_EQ(next["metrics"]["percent"], 75);
  EXPECT_EQ(next["updated_at"], FormatNanos(kNow + 5 * kSecond));
}

}  // namespace
}  // namespace tarn::sim
