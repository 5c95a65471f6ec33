/*
 * Tests the rendering of fan settings. settingsDocumentPairs puts the schema and resource version
 * in front of the pairs from fanSettingsPairs, which explain each setting with a note and mark the
 * values the current mode does not use. Values arrive as a generic JSON object and must read as
 * fan settings. A member of the wrong type collapses the whole output to a single
 * unrecognized-schema line.
 */
#include "cmd/device/views/settings.h"

#include <gtest/gtest.h>

#include "output/color.h"

namespace tarn::cmd::device {
namespace {

// Returns the parsed object, or an empty object after recording a failure.
std::optional<dm::Object> values(std::string_view json) {
  auto parsed = dm::FromJSONText<dm::Object>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(dm::Object{});
}

class SettingsViewTest : public ::testing::Test {
 protected:
  const output::Colors color_{true};
};

// Members outside the fan settings, such as unknown, are dropped. Curves appear in the fixed order
// hdd, nvme, board, and an empty curve shows as an empty string.
TEST_F(SettingsViewTest, FullFanDocument) {
  auto pairs = settingsDocumentPairs(color_, "7", "fan.settings.v1", values(R"({
      "mode": "policy", "percent": 85, "min_percent": 20, "down_count": 3, "ramp_down": 5,
      "deadband": 3, "lookahead": 2, "interval_secs": 5, "unknown": [1],
      "curves": {"hdd": [{"temperature_c": 35, "percent": 25}, {"temperature_c": 55, "percent": 100}],
                 "nvme": [], "board": [{"temperature_c": 40, "percent": 25}]}})"));
  const std::vector<output::Pair> want{
      {"Schema", "fan.settings.v1"},
      {"Resource version", "7"},
      {"Mode", "policy (curve/governor control loop, the smart default)"},
      {"Percent", "\x1b[31m85%\x1b[0m  \x1b[90m(stored, inactive outside manual mode)\x1b[0m"},
      {"Min percent", "20%  (hard floor on the target regardless of curves)"},
      {"Down count",
       "3 ticks  (a lower target must hold this many ticks before ramp-down is allowed; reset by "
       "any rise)"},
      {"Ramp down",
       "5%/tick  (max decrease per tick once ramp-down starts; upshifts are instant, no ramp-up "
       "limit)"},
      {"Deadband",
       "3%  (a target within this much below current is left alone, no change, no hold timer "
       "started)"},
      {"Lookahead",
       "2 ticks  (extrapolates a rising trend this far ahead to preempt the curve threshold)"},
      {"Interval", "5s  (control loop tick period)"},
      {"Curve hdd", "35C->25% 55C->100%"},
      {"Curve nvme", ""},
      {"Curve board", "40C->25%"},
  };
  EXPECT_EQ(pairs, want);
}

// Only the exact modes manual, policy and auto get a description. The percent note is added in
// every mode except manual. A note line is inserted at index 2 in every mode except policy, making
// the list 12 pairs instead of 11.
TEST_F(SettingsViewTest, ModeDecidesTheNotes) {
  const std::string percent_note = "  \x1b[90m(stored, inactive outside manual mode)\x1b[0m";
  const output::Pair policy_note{
      "", "\x1b[90m(the following are stored, inactive outside policy mode)\x1b[0m"};
  struct Case {
    std::string mode;
    std::string shown;
    bool percent_note;
    bool policy_note;
  };
  const Case cases[] = {
      {"manual", "manual (fixed percent, governor loop not running)", false, true},
      {"policy", "policy (curve/governor control loop, the smart default)", true, false},
      {"auto", "auto (backplane firmware control, not software curve control)", true, true},
      {"eco", "eco", true, true},
      {"Manual", "Manual", true, true},  // exact comparison
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    dm::FanSettings s;
    s.Mode = c.mode;
    s.Percent = 40;
    auto pairs = fanSettingsPairs(color_, s);
    ASSERT_GE(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], output::Pair("Mode", c.shown)) << c.mode;
    EXPECT_EQ(pairs[1].second, "\x1b[32m40%\x1b[0m" + (c.percent_note ? percent_note : ""))
        << c.mode;
    EXPECT_EQ(pairs[2] == policy_note, c.policy_note) << c.mode;
    EXPECT_EQ(pairs.size(), c.policy_note ? 12u : 11u) << c.mode;
  }
}

// A string, a fraction where an integer is read, a curve given as an object, curves given as an
// array, and a numeric mode each fail to read.
TEST_F(SettingsViewTest, ValuesThatAreNotFanSettings) {
  const char* cases[] = {
      R"({"percent": "40"})",
      R"({"percent": 40.5})",
      R"({"curves": {"hdd": {"temperature_c": 1}}})",
      R"({"curves": []})",
      R"({"mode": 1})",
  };
  for (const char* json : cases) {
    EXPECT_EQ(settingsDocumentPairs(color_, "1", "fan.settings.v1", values(json)),
              (std::vector<output::Pair>{{"schema", "(unrecognized)"}}))
        << json;
  }
  // Missing members stay zero; absent values read as all zero.
  auto pairs = settingsDocumentPairs(color_, "1", "fan.settings.v1", std::nullopt);
  ASSERT_EQ(pairs.size(), 14u);
  EXPECT_EQ(pairs[2], output::Pair("Mode", ""));
  EXPECT_EQ(pairs[11], output::Pair("Curve hdd", ""));
}

// Points are written "<temp>C-><percent>%" and kept in list order, even when the temperatures
// fall.
TEST(CurveOneLinerTest, PointsInListOrder) {
  EXPECT_EQ(curveOneLiner({}), "");
  EXPECT_EQ(curveOneLiner({{.Percent = 30, .TemperatureC = 45}}), "45C->30%");
  EXPECT_EQ(
      curveOneLiner({{.Percent = 80, .TemperatureC = 60}, {.Percent = 30, .TemperatureC = 45}}),
      "60C->80% 45C->30%");
}

}  // namespace
}  // namespace tarn::cmd::device
