/*
 * Tests scenario loading. ParseScenario reads YAML into a Scenario, and ApplyDevices then removes,
 * adds or changes devices on a Machine. Errors from both start with "scenario:".
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

TEST(ScenarioTest, DescribesIdentityUsersDevicesAndFaults) {
  auto s = ParseScenario(R"(
identity: {device_name: nas-1, hash: "0042"}
users:
  - {username: admin, password: "123"}
tokens: {lifetime: 5}
devices:
  count: 60
  remove: [nic-wlp5s0]
  add:
    - {id: fan-extra, kind: fan, name: Rear fan, state: degraded, settings: {percent: 55}}
    - {id: bay-0, state: failed}
faults:
  - {route: GET /v1/device_management/events, status: 500, count: 2}
)");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->device_name, "nas-1");
  EXPECT_EQ(s->hash, "0042");  // quoted: stays text
  ASSERT_EQ(s->users.size(), 1u);
  EXPECT_EQ(s->users[0].password, "123");
  // tokens.lifetime is read as a number.
  EXPECT_EQ(s->token_lifetime, 5);
  ASSERT_EQ(s->faults.size(), 1u);
  // The route text "GET /..." is split, with the method kept apart.
  EXPECT_EQ(s->faults[0].method, "GET");
  EXPECT_EQ(s->faults[0].count, 2);

  Machine m = DefaultMachine(1, s->device_count);
  // The new fan gets default settings (mode "policy") besides the given percent. The existing
  // bay-0 takes the new state but keeps its kind.
  ASSERT_TRUE(ApplyDevices(*s, m, 1));
  // At least the requested count of devices exists after the changes.
  EXPECT_GE(m.Devices().size(), 60u);
  EXPECT_EQ(m.Find("nic-wlp5s0"), nullptr);
  const Device* fan = m.Find("fan-extra");
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(fan->state, "degraded");
  EXPECT_EQ(fan->settings_values["percent"], 55);
  EXPECT_EQ(fan->settings_values["mode"], "policy");
  EXPECT_FALSE(fan->resource_version.empty());
  EXPECT_EQ(m.Find("bay-0")->state, "failed");
  EXPECT_EQ(m.Find("bay-0")->kind, "bay");
}

TEST(ScenarioTest, ReportsWhereAndWhatIsWrong) {
  struct Case {
    const char* yaml;
    const char* message;
  } cases[] = {
      {"users: [{username: a}]", "scenario: every user needs a string username and password"},
      {"tokens: {lifetime: soon}", "scenario: tokens.lifetime has the wrong type"},
      {"faults: [{route: GET /x, status: 700}]", "scenario: status must be between 100 and 599"},
      {"devices: {add: [{kind: fan}]}", "scenario: every entry of devices.add needs a string id"},
      {"a: [1", "scenario: line 1, column 1: end of sequence flow not found"},
  };
  // Each bad document fails with its message; the YAML syntax error also carries its line and
  // column.
  for (const auto& c : cases) {
    auto s = ParseScenario(c.yaml);
    ASSERT_FALSE(s) << c.yaml;
    EXPECT_EQ(s.error().message(), c.message);
  }
  Scenario unknown;
  unknown.add.push_back({{"id", "new"}});
  Machine m;
  // A new id given without a kind cannot be created.
  auto applied = ApplyDevices(unknown, m, 1);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "scenario: new device new needs a kind");
}

}  // namespace
}  // namespace tarn::sim
