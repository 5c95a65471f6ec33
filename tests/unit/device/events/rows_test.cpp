/*
 * Tests eventsToRows, which gives each event record a row of local time, severity, name and
 * detail, and eventDetailString, which builds the detail column. A name loses its prefix only when
 * it begins exactly with "device-management:", case included. The "event:severity" and
 * "event:clears" properties are kept out of the detail. Times are shown in the process time zone,
 * so the test pins one.
 */
#include "cmd/device/events/rows.h"

#include <gtest/gtest.h>

#include "tests/support/time_zone.h"

namespace tarn::cmd::device {
namespace {

std::vector<dm::EventRecord> events(std::string_view json) {
  auto parsed = dm::FromJSONText<std::vector<dm::EventRecord>>(json);
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(std::vector<dm::EventRecord>{});
}

TEST(EventsToRowsTest, OneRowPerEventInOrder) {
  // At UTC+9, 15:04:05Z becomes 00:04:05 the next day, and 23:30:00.9-02:00 (01:30:00.9 UTC)
  // becomes 10:30:00. A 20:00Z time on the last day of a year moves into the next year at 05:00.
  testsupport::ScopedTimeZone zone("Asia/Tokyo");  // UTC+9, no daylight saving
  auto rows = eventsToRows(events(R"([
    {"name": "device-management:fan_stall", "time": "2026-07-01T15:04:05Z",
     "properties": {"event:severity": "alert", "event:clears": "x", "rpm": "0", "fan": "fan-2"}},
    {"name": "device-management:", "time": "2026-07-01T23:30:00.9-02:00"},
    {"name": "vendor:device-management:probe", "time": "2026-07-02T00:00:00+09:00",
     "properties": {"event:clears": "y"}},
    {"name": "DEVICE-MANAGEMENT:x", "time": "2026-12-31T20:00:00Z",
     "properties": {"note": "two words", "event:severity": ""}}
  ])"));
  const std::vector<std::vector<std::string>> want = {
      {"2026-07-02 00:04:05", "alert", "fan_stall", "fan=fan-2 rpm=0"},
      {"2026-07-02 10:30:00", "", "", ""},  // the fraction is dropped, not rounded
      {"2026-07-02 00:00:00", "", "vendor:device-management:probe", ""},
      {"2027-01-01 05:00:00", "", "DEVICE-MANAGEMENT:x", "note=two words"},
  };
  EXPECT_EQ(rows, want);
  // A missing event list and an empty one both give no rows.
  EXPECT_TRUE(eventsToRows(std::nullopt).empty());
  EXPECT_TRUE(eventsToRows(std::vector<dm::EventRecord>{}).empty());
}

TEST(EventDetailStringTest, SortedPairsWithoutBookkeeping) {
  const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
      {{}, ""},
      {{{"event:severity", "info"}, {"event:clears", "fan_recovered"}}, ""},
      {{{"rpm", "0"}, {"fan", "fan-2"}, {"event:severity", "alert"}}, "fan=fan-2 rpm=0"},
      // Byte order: upper case before lower case, "event:x" is an ordinary property.
      {{{"b", "1"}, {"B", "2"}, {"a", ""}, {"event:x", "y"}}, "B=2 a= b=1 event:x=y"},
      {{{"reason", "sensor not responding"}}, "reason=sensor not responding"},
  };
  // The detail is the remaining properties as key=value pairs joined by single spaces. Values
  // containing spaces are not quoted.
  for (const auto& [properties, want] : cases) {
    EXPECT_EQ(eventDetailString(properties), want);
  }
}

}  // namespace
}  // namespace tarn::cmd::device
