/*
 * Tests the text formatting of the device views. Unit helpers cover frequency, byte counts and
 * single-precision floats, and heat colouring is applied to percentages. A device's typed detail
 * can render as one line or as a generic listing. Key/value and table layouts are built from whole
 * devices and telemetry schemas. Devices and details are parsed from JSON text through
 * dm::FromJSONText, so the cases also show how a member of the wrong JSON type changes which
 * rendering is chosen.
 */
#include "cmd/device/views/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/color.h"

namespace tarn::cmd::device {
namespace {

// Parses a detail, recording a test failure on bad JSON and returning an empty detail so the case
// carries on instead of aborting.
dm::DeviceDetail detail(std::string_view json) {
  auto parsed = dm::FromJSONText<dm::DeviceDetail>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(dm::DeviceDetail{});
}

dm::Device device(std::string_view json) {
  auto parsed = dm::FromJSONText<dm::Device>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(dm::Device{});
}

// Colour is switched on so that expected strings can be built from the same Colors object and
// compared byte for byte.
class PrettyColorTest : public ::testing::Test {
 protected:
  const output::Colors color_{true};
};

// Values below 1000 stay in MHz. From 1000 up they are divided by 1000 and shown with at most one
// decimal, with a trailing zero dropped, as in 3000 -> 3GHz. So 999999 becomes 999.999 and rounds
// to 1000GHz.
TEST(FormatTest, MHz) {
  const std::pair<int64_t, const char*> cases[] = {
      {999, "999MHz"},  {-5, "-5MHz"},      {1000, "1GHz"}, {3000, "3GHz"},
      {3400, "3.4GHz"}, {3250, "3.2GHz"},  // 3.25 is exact: the tie goes to the even digit
      {3350, "3.4GHz"},                    // 3.35 is stored slightly above
      {5300, "5.3GHz"}, {999999, "1000GHz"}};
  for (const auto& [mhz, want] : cases) EXPECT_EQ(formatMHz(mhz), want) << mhz;
}

// Units step by 1024 up to TiB. The unit is picked from the raw size before rounding, so 1048575
// bytes, about 1023.999 KiB, prints as 1024KiB rather than 1MiB. The int64 maximum is just under
// 2^63 bytes, which is 2^23 = 8388608 TiB.
TEST(FormatTest, Bytes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0B"},
      {-1, "-1B"},
      {1023, "1023B"},
      {1024, "1KiB"},
      {1536, "1.5KiB"},
      {int64_t{1} << 20, "1MiB"},
      {(int64_t{1} << 20) - 1, "1024KiB"},  // below 1024 KiB before rounding
      {int64_t{1} << 34, "16GiB"},
      {8589934592, "8GiB"},
      {int64_t{1} << 40, "1TiB"},
      {int64_t{1} << 50, "1024TiB"},  // no unit beyond TiB
      {std::numeric_limits<int64_t>::max(), "8388608TiB"}};
  for (const auto& [bytes, want] : cases) EXPECT_EQ(formatBytes(bytes), want) << bytes;
}

// The cases show the shortest digits that give back the same float. Fixed notation runs from
// 0.0001 up to 123456. Exponent form, with a sign and a two-digit exponent, is used at 1e6 and
// above and below 0.0001.
TEST(FormatTest, Float32InShortestForm) {
  const std::pair<float, const char*> cases[] = {{45.3f, "45.3"},
                                                 {40.0f, "40"},
                                                 {0.0f, "0"},
                                                 {-2.5f, "-2.5"},
                                                 {123456.0f, "123456"},
                                                 {1e6f, "1e+06"},
                                                 {1234567.0f, "1.234567e+06"},
                                                 {0.0001f, "0.0001"},
                                                 {0.00001f, "1e-05"},
                                                 {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& [value, want] : cases) EXPECT_EQ(FormatFloat32(value), want) << want;
}

// Up to and including 50 is green, above 50 through 80 is yellow, and above 80 is red; NaN lands
// in the red band. heatPercentMetric formats the float first, so 92.0f is coloured as "92".
TEST_F(PrettyColorTest, HeatPercentBands) {
  EXPECT_EQ(heatPercent(color_, "x", 0), color_.Green("x"));
  EXPECT_EQ(heatPercent(color_, "x", 50), color_.Green("x"));
  EXPECT_EQ(heatPercent(color_, "x", 50.01), color_.Yellow("x"));
  EXPECT_EQ(heatPercent(color_, "x", 80), color_.Yellow("x"));
  EXPECT_EQ(heatPercent(color_, "x", 80.5), color_.Red("x"));
  EXPECT_EQ(heatPercent(color_, "x", std::nan("")), color_.Red("x"));
  EXPECT_EQ(heatPercentMetric(color_, 45.3f), color_.Green("45.3"));
  EXPECT_EQ(heatPercentMetric(color_, 92.0f), color_.Red("92"));
}

// With colour off the value comes back bare, with no escape sequences.
TEST(HeatPercentTest, PlainWithoutColor) {
  EXPECT_EQ(heatPercentMetric(output::Colors(false), 95.5f), "95.5");
}

// Each detail type has its own layout, and optional parts drop out when absent or empty. A CPU's
// model falls back to its vendor and then to nothing, and max frequency and architecture are left
// out. Memory keeps only the size when type, speed and slots are missing. A GPU falls back from
// model to vendor to vendor_id:device_id. A NIC with duplex "unknown" and an empty MAC shows only
// its interface name.
TEST(DetailTest, OneLiners) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"cpu","model":"M","cores":4,"threads":4,"max_frequency_mhz":3400,
           "package_id":0,"architecture":"x86_64"})",
       "M 4C/4T max 3.4GHz (package 0, x86_64)"},
      {R"({"type":"cpu","model":"","vendor":"AMD","cores":8,"threads":16,"package_id":1,
           "architecture":""})",
       "AMD 8C/16T (package 1)"},
      {R"({"type":"cpu","cores":2,"threads":4,"package_id":0})", "2C/4T (package 0)"},
      {R"({"type":"memory","total_bytes":17179869184,"memory_type":"DDR5","speed_mts":4800,
           "modules":1,"slots":2})",
       "16GiB DDR5-4800 (1 of 2 slots populated)"},
      {R"({"type":"memory","total_bytes":1536,"modules":1})", "1.5KiB"},
      {R"({"type":"gpu","vendor_id":"10de","device_id":"2882","pci_address":"0000:01:00.0",
           "vendor":"NVIDIA","model":"RTX 4060","driver":"nvidia","memory_bytes":8589934592})",
       "RTX 4060 (0000:01:00.0, nvidia, 8GiB vram)"},
      {R"({"type":"gpu","vendor_id":"10de","device_id":"2882","pci_address":"0000:01:00.0",
           "vendor":"","model":"","driver":""})",
       "10de:2882 (0000:01:00.0)"},
      {R"({"type":"gpu","vendor_id":"1002","device_id":"73bf","pci_address":"p","vendor":"AMD"})",
       "AMD (p)"},
      {R"({"type":"nic","interface":"enp3s0","duplex":"full","mtu":1500,"mac":"3c:ec",
           "driver":"igc","bus_address":"0000:03:00.0","product":"I226-V","vendor":"Intel",
           "wireless":false})",
       "enp3s0 full-duplex mtu 1500 (3c:ec, igc, 0000:03:00.0)"},
      {R"({"type":"nic","interface":"wlan0","duplex":"unknown","mac":""})", "wlan0"},
      {R"({"type":"backplane","vendor_id":"8086","device_id":"1001","hardware_version":"B3",
           "firmware_version":"2.1.7","bus":0,"address":"0x20"})",
       "8086:1001 hw B3 fw 2.1.7 (i2c-0, addr 0x20)"},
  };
  // ASSERT stops the loop at the first detail that yields no line, since dereferencing an empty
  // result would be invalid.
  for (const auto& [json, want] : cases) {
    auto line = detailOneLiner(detail(json));
    ASSERT_TRUE(line) << json;
    EXPECT_EQ(*line, want);
  }
  // Unknown types, the wrong case, and a detail that does not read as its variant.
  for (const char* json : {R"({"type":"bay","slot":1})", R"({"type":"CPU","cores":1})",
                           R"({"type":"cpu","cores":"8","threads":16,"package_id":0})",
                           R"({"type":"memory","total_bytes":1.5})"}) {
    // None of these yields a one-liner. The type is unknown, "CPU" is not matched
    // case-insensitively, cores is a string where a number is read, and total_bytes is not an
    // integer.
    EXPECT_FALSE(detailOneLiner(detail(json))) << json;
  }
}

// Every member is listed, including type and unrecognised ones, sorted by key, and only the first
// pair carries the "Detail" label. Numbers are shown in float form, so the 13-digit capacity turns
// into exponent notation. Null shows as <nil>, objects as map[...] with sorted keys, and arrays as
// space-separated brackets.
TEST(DetailTest, GenericPairsListEveryMemberSortedByName) {
  auto pairs = genericDetailPairs(detail(
      R"({"type":"bay","slot":3,"occupied":true,"gone":null,"capacity_bytes":8001563222016,
          "million":1000000,"tiny":0.00001,"ratio":0.25,"tags":["a",1,false],
          "loc":{"row":2,"col":"b"},"Zeta":"Z"})"));
  std::vector<output::Pair> want = {
      {"Detail", "Zeta=Z"},  // byte order: upper case first
      {"", "capacity_bytes=8.001563222016e+12"},
      {"", "gone=<nil>"},
      {"", "loc=map[col:b row:2]"},
      {"", "million=1e+06"},
      {"", "occupied=true"},
      {"", "ratio=0.25"},
      {"", "slot=3"},
      {"", "tags=[a 1 false]"},
      {"", "tiny=1e-05"},
      {"", "type=bay"},
  };
  EXPECT_EQ(pairs, want);

  // detailPairs: nothing, the one-liner, or the generic listing.
  EXPECT_TRUE(detailPairs(std::nullopt).empty());
  // A NIC detail that parses takes the one-liner. A CPU whose cores is a string fails its variant
  // and falls back to the generic listing.
  EXPECT_EQ(detailPairs(detail(R"({"type":"nic","interface":"eth0"})")),
            (std::vector<output::Pair>{{"Detail", "eth0"}}));
  EXPECT_EQ(detailPairs(detail(R"({"type":"cpu","cores":"8"})")),
            (std::vector<output::Pair>{{"Detail", "cores=8"}, {"", "type=cpu"}}));
}

// The state is coloured, and capabilities are listed one per line. schema= is shown whenever the
// schema member is present, even when empty. Commands are joined with commas only when the list is
// non-empty. Relations read "type -> target", and the detail line comes from detailPairs.
TEST_F(PrettyColorTest, DeviceToPairs) {
  auto fan = device(R"({"id":"fan-1","kind":"fan","name":"Rear fan","state":"degraded",
      "capabilities":[{"name":"telemetry","schema":"fan.telemetry.v1"},
                      {"name":"settings","schema":""},
                      {"name":"power","commands":["power-on","power-off"]},
                      {"name":"self-test","commands":[]}],
      "relations":[{"type":"cools","target":"zone-1"},{"type":"member-of","target":"bp-1"}],
      "detail":{"type":"memory","total_bytes":1024}})");
  std::vector<output::Pair> want = {
      {"ID", "fan-1"},
      {"Kind", "fan"},
      {"Name", "Rear fan"},
      {"State", color_.Yellow("degraded")},
      {"Capabilities", "telemetry schema=fan.telemetry.v1"},
      {"", "settings schema="},
      {"", "power commands=power-on,power-off"},
      {"", "self-test"},
      {"Relations", "cools -> zone-1"},
      {"", "member-of -> bp-1"},
      {"Detail", "1KiB"},
  };
  EXPECT_EQ(deviceToPairs(color_, fan), want);

  // Name is shown even when absent, while empty relations and a missing detail add no lines.
  auto bare = device(R"({"id":"disk-sda","kind":"disk","state":"online",
      "capabilities":[{"name":"telemetry"}],"relations":[]})");
  std::vector<output::Pair> bare_want = {{"ID", "disk-sda"},
                                         {"Kind", "disk"},
                                         {"Name", ""},
                                         {"State", color_.Green("online")},
                                         {"Capabilities", "telemetry"}};
  EXPECT_EQ(deviceToPairs(color_, bare), bare_want);
}

// Table rows carry no colour, so a failed state stays plain text, and a null capability list gives
// an empty cell.
TEST_F(PrettyColorTest, RowsArePlain) {
  auto devices = dm::FromJSONText<std::vector<dm::Device>>(
      R"([{"id":"fan-1","kind":"fan","state":"failed","relations":null,
           "capabilities":[{"name":"telemetry"},{"name":"settings"}]},
          {"id":"bay-0","kind":"bay","name":"Bay 0","state":"online","capabilities":null},
          {"id":"x","kind":"x","state":"online","capabilities":[{"name":""},{"name":"power"}]}])");
  ASSERT_TRUE(devices);
  std::vector<std::vector<std::string>> want = {
      {"fan-1", "fan", "", "failed", "telemetry,settings"},
      {"bay-0", "bay", "Bay 0", "online", ""},
      {"x", "x", "", "online", ",power"}};  // an empty name still takes its place in the list
  output::Rows got;
  for (const auto& d : *devices) addDeviceRow(got, d);
  EXPECT_EQ(got, output::Rows::Of(want));

  // A metric without a unit gets an empty cell, keeping four columns in every row.
  auto schema = dm::FromJSONText<dm::TelemetrySchema>(
      R"({"id":"fan.telemetry.v1","metrics":[
          {"name":"rpm","kind":"gauge","unit":"rpm","description":"Rotor speed"},
          {"name":"stalled","kind":"flag","description":"Rotor stopped"}]})");
  ASSERT_TRUE(schema);
  std::vector<std::vector<std::string>> schema_want = {{"rpm", "gauge", "rpm", "Rotor speed"},
                                                       {"stalled", "flag", "", "Rotor stopped"}};
  EXPECT_EQ(schemaToRows(*schema), schema_want);
}

}  // namespace
}  // namespace tarn::cmd::device
