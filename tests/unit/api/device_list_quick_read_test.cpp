// The quick read of a device list (the table's) against the full decode: whatever it reads the
// full decode accepts, with the same devices but for the detail's open members, which the table
// does not use; whatever it leaves to the full decode keeps the full decode's verdict and
// message through the parser, also after devices were handed on.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/device_management/response_parsers.h"
#include "tests/support/fake_transport.h"

namespace tarn::api::device_management {
namespace {

// What a decode of a device list handed on: the devices as JSON text (the detail's open
// members left out), each list started, and the outcome.
struct DevicesRead {
  bool ok = false;
  std::string error;
  size_t lists = 0;
  bool present = false;
  std::vector<std::string> devices;
};

std::string withoutOpenMembers(Device device) {
  if (device.Detail) device.Detail->AdditionalProperties.reset();
  return *codec::ToJSONText(device);
}

// A sink that keeps what it is given; start() drops what an earlier list gave, as the table's.
codec::ListSink<Device> keepingSink(DevicesRead& out, bool open_members_unused) {
  codec::ListSink<Device> sink{.open_members_unused = open_members_unused};
  sink.start = [read = &out] {
    ++read->lists;
    read->devices.clear();
  };
  sink.each = [read = &out](const Device& d) { read->devices.push_back(withoutOpenMembers(d)); };
  return sink;
}

// The full decode alone: without open_members_unused the quick read is not tried.
DevicesRead fullDevicesDecode(std::string_view text) {
  DevicesRead out;
  auto sink = keepingSink(out, false);
  auto r = codec::FromJSONTextEach<&GetDevicesResponse::Data, GetDevicesResponse>(text, sink);
  out.ok = r.has_value();
  if (!r) out.error = r.error().message();
  out.present = sink.present;
  if (!sink.present) out.devices.clear();
  return out;
}

// The quick read alone; nullopt when it is unsure.
std::optional<DevicesRead> quickDevicesRead(std::string_view text) {
  DevicesRead out;
  auto sink = keepingSink(out, true);
  if (!codec::QuickReadEach<GetDevicesResponse, Device>(text, "data", sink)) return std::nullopt;
  out.ok = true;
  out.present = sink.present;
  if (!sink.present) out.devices.clear();
  return out;
}

std::string nestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A device list answer holding the given devices.
std::string listOf(const std::string& devices) { return R"({"data":[)" + devices + "]}"; }

TEST(DeviceListQuickRead, AgreesWithTheFullDecode) {
  const std::string fan =
      R"({"capabilities":[{"name":"telemetry","schema":"fan.telemetry.v1"},)"
      R"({"commands":["spin","stop"],"name":"settings"}],"detail":{"address":"0x69","bus":0,)"
      R"("type":"fan","tach":{"pulses":[2,null,true],"x":{}}},"id":"fan-1","kind":"fan",)"
      R"("name":"Fan 1","relations":[{"target":"zone-hdd","type":"member-of"}],"state":"online"})";
  const std::string bay = R"({"id":"bay-0","kind":"bay","state":"online","relations":null,)"
                          R"("capabilities":null})";
  struct DeviceListCase {
    const char* name;
    std::string text;
    bool quick;    // the quick read is sure
    bool decodes;  // the full decode's verdict
  };
  const std::vector<DeviceListCase> cases = {
      {"two devices", listOf(fan + "," + bay), true, true},
      {"empty list", R"({"data":[]})", true, true},
      {"null data", R"({"data":null})", true, true},
      {"no data", R"({"other":{"a":[1,{"b":null}]}})", true, true},
      {"later list replaces the earlier", R"({"data":[)" + fan + R"(],"data":[)" + bay + "]}", true,
       true},
      {"later null replaces a list", R"({"data":[)" + fan + R"(],"data":null})", true, true},
      {"null device and null members",
       listOf(R"(null,{"capabilities":[null,{"commands":[null],"name":null,"schema":null}],)"
              R"("detail":null,"id":null,"kind":null,"name":null,"relations":[null],)"
              R"("state":null})"),
       true, true},
      {"empty device and detail", listOf(R"({},{"detail":{}},{"detail":{"type":null}})"), true,
       true},
      {"escapes and UTF-8 in values",
       listOf(R"({"id":"a\"b\\c\u00e9\ud83d\ude00","name":"Lüfter \/ 1","kind":"\t"})"), true,
       true},
      {"unknown members skipped",
       listOf(R"({"x":[{"y":"\u00e9"}],"id":"a","z":-1.5e300,"w":{"k\u0065y":[true,false]}})"),
       true, true},
      {"duplicated members, last wins",
       listOf(R"({"id":"a","id":"b","name":"n","name":null,"detail":{"type":"x","a":1},)"
              R"("detail":{"type":"y"},"capabilities":[{"name":"a"}],"capabilities":[],)"
              R"("relations":[{"target":"t","type":"a","type":"b"}]})"),
       true, true},
      {"duplicated detail type", listOf(R"({"detail":{"type":"x","type":null}})"), true, true},
      {"open member named like a record member", listOf(R"({"detail":{"id":5,"name":[]}})"), true,
       true},
      {"open members with UTF-8 and escapes",
       listOf("{\"detail\":{\"vend\xC3\xB6r\":\"M\xC3\xBCller \\\"X\\\"\",\"type\":\"fan\","
              "\"a-rather-long-open-member-name\":\"and a rather long plain value, too\","
              "\"n\":[0,-1,2.5e3,12345678901234567890]}}"),
       true, true},
      {"open member a number with a leading zero", listOf(R"({"detail":{"a":0123}})"), false,
       false},
      {"open member a number cut short", listOf(R"({"detail":{"a":1.}})"), false, false},
      {"control byte in an open member's key", listOf("{\"detail\":{\"a\x01\":1}}"), false, false},
      {"escaped open member name", listOf(R"({"detail":{"\u0061":1,"type":"x"}})"), false, true},
      {"BOM and white space", "\xEF\xBB\xBF { \"data\" : [ { \"id\" : \"a\" } ] } \n", true, true},
      {"NUL after the value", std::string(R"({"data":[]})") + '\0' + "junk", true, true},
      {"nested at the limit in a device", listOf(R"({"x":)" + nestedArrays(509) + R"(,"id":"a"})"),
       true, true},
      {"nested at the limit in a detail", listOf(R"({"detail":{"x":)" + nestedArrays(508) + "}}"),
       true, true},
      // Faults: the quick read is unsure and the full decode names them.
      {"data not a list", R"({"data":{}})", false, false},
      {"device a number", listOf(fan + ",5"), false, false},
      {"device a list", listOf("[]"), false, false},
      {"id a number", listOf(R"({"id":5})"), false, false},
      {"kind a boolean", listOf(R"({"kind":true})"), false, false},
      {"name an object", listOf(R"({"name":{}})"), false, false},
      {"state a list", listOf(R"({"state":[]})"), false, false},
      {"capabilities an object", listOf(R"({"capabilities":{}})"), false, false},
      {"capability a string", listOf(R"({"capabilities":["telemetry"]})"), false, false},
      {"capability name a number", listOf(R"({"capabilities":[{"name":5}]})"), false, false},
      {"command a number", listOf(R"({"capabilities":[{"commands":["a",1]}]})"), false, false},
      {"relation target a list", listOf(R"({"relations":[{"target":[]}]})"), false, false},
      {"detail a list", listOf(R"({"detail":[]})"), false, false},
      {"detail a string", listOf(R"({"detail":"fan"})"), false, false},
      {"detail type a number", listOf(R"({"detail":{"bus":0,"type":5}})"), false, false},
      {"detail type an object", listOf(R"({"detail":{"type":{}}})"), false, false},
      {"wrong type next to open members",
       listOf(R"({"detail":{"bus":0,"type":"fan","vendor":"x"},"id":7})"), false, false},
      {"first of duplicated members of the wrong type", listOf(R"({"id":5,"id":"b"})"), false,
       false},
      {"bad value in an open member", listOf(R"({"detail":{"a":{"b":[1,tru]}}})"), false, false},
      {"bad UTF-8 in an open member", listOf("{\"detail\":{\"a\":\"\xC0\xAF\"}}"), false, false},
      {"number beyond double range in an open member", listOf(R"({"detail":{"a":1e999}})"), false,
       false},
      {"number beyond double range, no exponent",
       listOf(R"({"detail":{"a":)" + std::string(400, '9') + "}}"), false, false},
      {"nested too deep in a detail", listOf(R"({"detail":{"x":)" + nestedArrays(509) + "}}"),
       false, false},
      {"nested too deep in a device", listOf(R"({"x":)" + nestedArrays(510) + "}"), false, false},
      {"fault after a good device", listOf(fan + R"(,{"id":5})"), false, false},
      {"fault in an earlier list", R"({"data":[{"id":5}],"data":[]})", false, false},
      {"answer a list", "[]", false, false},
      {"trailing garbage", R"({"data":[]} x)", false, false},
      {"cut short", R"({"data":[)" + fan, false, false},
      {"missing colon", listOf(R"({"id" "a"})"), false, false},
      // Answers that decode but that the quick read leaves to the full decode.
      {"escaped member name", listOf(R"({"i\u0064":"a"})"), false, true},
      {"escaped member name after a good device", listOf(fan + R"(,{"i\u0064":"a"})"), false, true},
      {"escaped data name ending the list", R"({"data":[)" + fan + R"(],"d\u0061ta":null})", false,
       true},
      {"escaped detail type name", listOf(R"({"detail":{"typ\u0065":"x"}})"), false, true},
      {"number beyond double's exactness but in range", listOf(R"({"x":1e-400})"), false, true},
      {"null answer", "null", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DevicesRead full = fullDevicesDecode(c.text);
    EXPECT_EQ(full.ok, c.decodes) << full.error;
    const auto quick = quickDevicesRead(c.text);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(full.ok) << "the quick read accepted what does not decode";
      EXPECT_EQ(quick->lists, full.lists);
      EXPECT_EQ(quick->present, full.present);
      EXPECT_EQ(quick->devices, full.devices);
    }

    // Through the parser, as the table reads: the quick read first, the full decode when it is
    // unsure, which starts over.
    DevicesRead parsed_read;
    auto sink = keepingSink(parsed_read, true);
    auto parsed = ParseGetDevicesHTTPResponseEach(
        testsupport::MakeResponse(200, "application/json", c.text), sink);
    ASSERT_EQ(parsed.has_value(), full.ok);
    if (!parsed) {
      EXPECT_EQ(parsed.error().message(), full.error);
      continue;
    }
    if (!sink.present) parsed_read.devices.clear();
    EXPECT_EQ(sink.present, full.present);
    EXPECT_EQ(parsed_read.devices, full.devices);
    EXPECT_EQ(parsed->Body, c.text);
    ASSERT_TRUE(parsed->JSON200.has_value());
    EXPECT_FALSE(parsed->JSON200->Data.has_value());
  }
}

// Answers edited at random from a good one (a fixed seed): the quick read must never accept
// what the full decode refuses nor read other devices, and through the parser the verdict and
// the message are the full decode's.
TEST(DeviceListQuickRead, EditedAnswersAgreeWithTheFullDecode) {
  const std::string good = listOf(
      R"({"capabilities":[{"commands":["spin"],"name":"settings","schema":"s"}],)"
      R"("detail":{"bus":0,"type":"fan","x":[{"a":null},-1.5e3]},"id":"fan-1","kind":"fan",)"
      R"("name":"Fan","relations":[{"target":"z","type":"member-of"}],"state":"online"},null)");
  const std::vector<std::string> pieces = {"{",       "}",
                                           "[",       "]",
                                           "\"",      ",",
                                           ":",       "\"",
                                           "5",       "null",
                                           "true",    "[]",
                                           "{}",      "\"x\"",
                                           "\\u0041", "\"type\"",
                                           "1e999",   " ",
                                           "\xC3",    "\xA9",
                                           "\"id\":", "\"name\":[], "};
  std::mt19937 random(20261218);
  size_t quick_sure = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % (text.size() + 1);
      const std::string& piece = pieces[random() % pieces.size()];
      switch (random() % 3) {
        case 0:  // insert
          text.insert(at, piece);
          break;
        case 1:  // replace
          text.replace(at, std::min<size_t>(piece.size(), text.size() - at), piece);
          break;
        default:  // delete
          text.erase(at, 1 + random() % 4);
      }
    }
    SCOPED_TRACE(text);
    const DevicesRead full = fullDevicesDecode(text);
    refused += full.ok ? 0 : 1;
    if (const auto quick = quickDevicesRead(text)) {
      ++quick_sure;
      ASSERT_TRUE(full.ok) << "the quick read accepted what does not decode";
      ASSERT_EQ(quick->present, full.present);
      ASSERT_EQ(quick->devices, full.devices);
    }
    DevicesRead parsed_read;
    auto sink = keepingSink(parsed_read, true);
    auto parsed = ParseGetDevicesHTTPResponseEach(
        testsupport::MakeResponse(200, "application/json", text), sink);
    ASSERT_EQ(parsed.has_value(), full.ok);
    if (!parsed) {
      ASSERT_EQ(parsed.error().message(), full.error);
      continue;
    }
    if (!sink.present) parsed_read.devices.clear();
    ASSERT_EQ(parsed_read.devices, full.devices);
  }
  // Both verdicts occur often enough for the comparison to mean something.
  EXPECT_GT(quick_sure, 300u);
  EXPECT_GT(refused, 300u);
}

// Devices read one by one into one reused record, whose strings and lists keep their storage,
// against the devices decoded whole: nothing of a device is left over in the next.
TEST(DeviceListQuickRead, ReusedDevicesMatchTheDevicesDecodedWhole) {
  const std::string text = listOf(
      R"({"capabilities":[{"commands":["a","b","c"],"name":"one","schema":"s1"},)"
      R"({"name":"two","schema":"s2"},{"name":"three"}],"detail":{"type":"fan","a":1},)"
      R"("id":"a-rather-long-device-identifier","kind":"fan","name":"a long device name here",)"
      R"("relations":[{"target":"t1","type":"r1"},{"target":"t2","type":"r2"}],"state":"online"},)"
      R"({"capabilities":[{"commands":["x"],"name":"only"}],"id":"b"},)"
      R"({"capabilities":[{"name":"p"},{"name":"q","schema":"s"}],"detail":{"type":"x"},)"
      R"("relations":[]},)"
      R"({"detail":{"bus":1},"name":"n","capabilities":[{"commands":[]}]},)"
      R"(null,)"
      R"({"id":"c","capabilities":null,"relations":null},)"
      R"({"capabilities":[{"name":"z"}],"capabilities":null,"name":"x","name":null},)"
      R"({})");
  auto whole = codec::FromJSONText<GetDevicesResponse>(text);
  ASSERT_TRUE(whole.has_value() && whole->Data);
  std::vector<std::string> expected;
  for (const auto& device : *whole->Data) expected.push_back(withoutOpenMembers(device));
  DevicesRead read;
  auto sink = keepingSink(read, true);
  ASSERT_TRUE((codec::QuickReadEach<GetDevicesResponse, Device>(text, "data", sink)));
  ASSERT_EQ(read.devices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.devices[i], expected[i]) << "device " << i;
  }
}

// Lists read one after another, as the table reads the answers of several hosts: the walk keeps
// the storage of absent members and of elements past a list's end aside and hands it to later
// records, within a list and across lists. Members present in turns, lists that grow and shrink,
// strings longer and shorter than what the storage held: every device as decoded whole.
TEST(DeviceListQuickRead, StorageKeptAsideLeavesNothingOfEarlierDevices) {
  const std::string bay =
      R"({"capabilities":[{"commands":["power-on","power-off"],"name":"power"}],)"
      R"("id":"bay-0","kind":"bay","relations":[],"state":"online"})";
  const std::string disk =
      R"({"capabilities":[{"name":"telemetry","schema":"disk.telemetry.v1-with-a-long-name"},)"
      R"({"commands":["clean"],"name":"cleanup"}],"detail":{"type":"disk","model":"M"},)"
      R"("id":"disk-8086:1001-sata0-with-a-long-identifier","kind":"disk","name":"Disk 0",)"
      R"("relations":[{"target":"backplane-8086:1001-i2c0-20","type":"attached-to"},)"
      R"({"target":"bay-0","type":"in"}],"state":"online"})";
  const std::string fan = R"({"capabilities":[{"commands":["a","b","c","d"],"name":"s",)"
                          R"("schema":"x"},{"name":"t"},{"commands":[],"name":"u"}],"id":"f",)"
                          R"("name":"a fan with a name longer than sixteen bytes",)"
                          R"("relations":[{"target":"z","type":"member-of"}]})";
  const std::vector<std::string> texts = {
      listOf(bay + "," + disk + "," + bay + "," + fan + "," + disk + "," + disk + "," + bay),
      listOf(fan + "," + bay + "," + fan + ",{}," + disk),
      listOf(R"({"capabilities":null,"relations":null},)" + disk + "," + bay),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto whole = codec::FromJSONText<GetDevicesResponse>(text);
    ASSERT_TRUE(whole.has_value() && whole->Data);
    std::vector<std::string> expected;
    for (const auto& device : *whole->Data) expected.push_back(withoutOpenMembers(device));
    DevicesRead read;
    auto sink = keepingSink(read, true);
    ASSERT_TRUE((codec::QuickReadEach<GetDevicesResponse, Device>(text, "data", sink)));
    EXPECT_EQ(read.devices, expected);
  }
}

}  // namespace
}  // namespace tarn::api::device_management
