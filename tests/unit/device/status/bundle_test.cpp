// The status view of one device and its structured form.
#include "cmd/device/status/bundle.h"

#include <gtest/gtest.h>

#include "cmd/device/views/settings.h"
#include "output/color.h"

namespace tarn::cmd::device {
namespace {

// Decodes JSON text into T; a failed decode is reported and a default T returned, so the test
// still reaches its comparison.
template <typename T>
T parse(std::string_view json) {
  auto parsed = dm::FromJSONText<T>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(T{});
}

// Pairs keyed by kHeading are heading or message lines rather than key/value pairs.
const std::string kHeading = output::kLoneLine;

// The device is degraded and has a memory detail, but no telemetry, settings or section error
// until a test sets them.
class StatusPairsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_.Device = parse<dm::Device>(
        R"({"id":"fan-1","kind":"fan","state":"degraded","capabilities":null,"relations":null,
            "detail":{"type":"memory","total_bytes":17179869184}})");
  }

  // The pairs after identity, state and detail.
  std::vector<output::Pair> sections() {
    // The first five pairs are ID, Kind, Name, State and Detail, as the first test shows;
    // sections() keeps what follows.
    auto pairs = statusPairs(color_, bundle_);
    EXPECT_GE(pairs.size(), 5u);
    return {pairs.begin() + 5, pairs.end()};
  }

  // Colours are on, so the expected strings show where each colour is applied.
  const output::Colors color_{true};
  statusBundle bundle_;
};

// With no section fetched and no section error, only the identity pairs appear. The absent name is
// empty, degraded is yellow, and 17179869184 bytes, 16 times 2^30, prints as 16GiB.
TEST_F(StatusPairsTest, IdentityOnlyWhenNoSectionWasFetched) {
  EXPECT_EQ(statusPairs(color_, bundle_),
            (std::vector<output::Pair>{{"ID", "fan-1"},
                                       {"Kind", "fan"},
                                       {"Name", ""},
                                       {"State", color_.Yellow("degraded")},
                                       {"Detail", "16GiB"}}));
}

// Metrics come out sorted by name. percent at 85 is red, while fan_rpm is uncoloured and in %g
// form. The invalid names keep their given order, joined by commas.
TEST_F(StatusPairsTest, TelemetrySortedAndHeatColouredWithInvalidNames) {
  bundle_.Telemetry = parse<dm::DeviceTelemetry>(
      R"({"device_id":"fan-1","invalid_metrics":["temp_b","temp_a"],"schema":"s",
          "updated_at":"2026-07-22T10:00:00Z",
          "metrics":{"percent":85,"fan_rpm":1234567}})");
  EXPECT_EQ(sections(), (std::vector<output::Pair>{{kHeading, color_.Bold("Telemetry:")},
                                                   {"fan_rpm", "1.234567e+06"},
                                                   {"percent", color_.Red("85")},
                                                   {"invalid", "temp_b, temp_a"}}));
}

// Each failed section still prints its heading, followed by its error on a line of its own with a
// red "error: " prefix.
TEST_F(StatusPairsTest, SectionErrorsAreRedLinesUnderTheirHeadings) {
  bundle_.TelemetryErr = Error("INTERNAL: sensor bus stalled");
  bundle_.SettingsErr = Error("unexpected response: 502 Bad Gateway");
  EXPECT_EQ(sections(),
            (std::vector<output::Pair>{
                {kHeading, color_.Bold("Telemetry:")},
                {kHeading, color_.Red("error: ") + "INTERNAL: sensor bus stalled"},
                {kHeading, color_.Bold("Settings:")},
                {kHeading, color_.Red("error: ") + "unexpected response: 502 Bad Gateway"}}));
}

// The section appears only for the fan.settings.v1 schema with values that decode as fan settings.
// It is a heading naming the schema, then the resource version, then exactly what fanSettingsPairs
// gives for the same values.
TEST_F(StatusPairsTest, OnlyFanSettingsThatReadAsSuchAreShown) {
  const char* fan_values =
      R"({"mode":"manual","percent":40,"min_percent":20,"down_count":3,"ramp_down":5,
          "deadband":3,"lookahead":2,"interval_secs":5,
          "curves":{"hdd":[],"nvme":[],"board":[]}})";
  bundle_.Settings = parse<dm::SettingsDocument>(
      std::string(R"({"resource_version":"7","schema":"fan.settings.v1","values":)") + fan_values +
      "}");
  std::vector<output::Pair> want{{kHeading, color_.Bold("Fan settings (fan.settings.v1):")},
                                 {"Resource version", "7"}};
  auto fan = fanSettingsPairs(color_, parse<dm::FanSettings>(fan_values));
  want.insert(want.end(), fan.begin(), fan.end());
  EXPECT_EQ(sections(), want);

  struct Case {
    const char* name;
    const char* document;
  };
  const Case hidden[] = {
      {"another schema",
       R"({"resource_version":"7","schema":"zone.settings.v1","values":{"sensor":"hdd"}})"},
      {"fan values of the wrong type",
       R"({"resource_version":"7","schema":"fan.settings.v1","values":{"percent":"forty"}})"},
      {"no values", R"({"resource_version":"7","schema":"fan.settings.v1","values":null})"},
  };
  // Each hidden case drops the whole section, heading included.
  for (const auto& c : hidden) {
    bundle_.Settings = parse<dm::SettingsDocument>(c.document);
    EXPECT_TRUE(sections().empty()) << c.name;
  }
}

// The telemetry error and the absent telemetry leave no key. The device and the settings are
// serialised with their keys in sorted order.
TEST(StatusBundleJSONTest, AbsentSectionsAndErrorsAreLeftOut) {
  statusBundle bundle;
  bundle.Device = parse<dm::Device>(
      R"({"id":"bay-0","kind":"bay","state":"online","capabilities":[],"relations":null})");
  bundle.TelemetryErr = Error("INTERNAL: boom");
  bundle.Settings =
      parse<dm::SettingsDocument>(R"({"resource_version":"1","schema":"x","values":{}})");
  EXPECT_EQ(ToJSON(bundle).dump(),
            R"({"device":{"capabilities":[],"id":"bay-0","kind":"bay","relations":null,)"
            R"("state":"online"},"settings":{"resource_version":"1","schema":"x","values":{}}})");
}

}  // namespace
}  // namespace tarn::cmd::device
