/*
 * Checks the device-management record codec end to end. Text is decoded into a record with
 * FromJSONText and written back compactly with ToJSONText, and the result is compared with the
 * expected text. Decode failures are compared by exact message, and open records (a Type plus
 * AdditionalProperties) are checked in both directions. Variants are converted with ConvertJSON.
 * Text streamed by StreamJSON is compared with the text of the tree that ToJSON builds and
 * WriteJSON writes. The table-driven tests share RoundTrip: each row holds its own instantiation
 * as a std::function, so one table can mix record types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "api/device_management/model.h"
#include "encode/json_writer.h"

// A generic renderer elsewhere finds ToJSON for the records by argument-dependent lookup.
namespace tarn::render_probe {
// ToJSON is called unqualified from a namespace other than the records', so this compiles only if
// argument-dependent lookup finds it. For std::vector and std::optional it works through the
// template argument's namespace. Indent 0 gives compact text.
template <typename T>
std::string Render(const T& value) {
  return *encode::WriteJSON(ToJSON(value), 0);
}
}  // namespace tarn::render_probe

namespace tarn::api::device_management {
namespace {

// Decodes text as T and writes it back compactly.
template <typename T>
Result<std::string> RoundTrip(std::string_view text) {
  // A decode failure is passed on through Fail with its error as produced, so the reject table
  // compares the decoder's own messages. A success is written straight back compactly.
  auto value = FromJSONText<T>(text);
  if (!value) return Fail(value.error());
  return ToJSONText(*value);
}

// One table row. name labels failures, round_trip is the RoundTrip instantiation for the record
// under test, input is decoded, and want must equal the compact re-encoding byte for byte.
struct RoundTripCase {
  const char* name;
  std::function<Result<std::string>(std::string_view)> round_trip;
  const char* input;
  const char* want;
};

// The expected texts trace the codec's rules. Members come out sorted by name, and missing lists
// become null. A missing optional is left out, while a present one is written even when empty. A
// null non-optional member gets its zero value. Unknown members are dropped, except inside open
// records such as detail, result and properties. For duplicate keys the last one wins. float32
// metrics pass through single precision, so 16777217 becomes 16777216 and 45.3 stays 45.3. The
// int64 row keeps 9007199254740993, which is above 2^53, exact.
TEST(ModelCodec, RoundTrips) {
  const RoundTripCase cases[] = {
      {"detail members sorted with type, numbers shortest", RoundTrip<Device>,
       R"({"state":"online","id":"d","kind":"cpu","capabilities":[],"relations":[],
           "detail":{"type":"cpu","cores":8,"threads":16,"package_id":0}})",
       R"({"capabilities":[],"detail":{"cores":8,"package_id":0,"threads":16,"type":"cpu"},"id":"d","kind":"cpu","relations":[],"state":"online"})"},
      {"missing lists are null, unknown members ignored, null members zero", RoundTrip<Device>,
       R"({"id":null,"extra":{"x":1},"state":"weird-state"})",
       R"({"capabilities":null,"id":"","kind":"","relations":null,"state":"weird-state"})"},
      {"optional members: absent left out, present empty written", RoundTrip<Device>,
       R"({"name":"","capabilities":[{"name":"t","commands":[],"schema":""},{"name":"p"}]})",
       R"({"capabilities":[{"commands":[],"name":"t","schema":""},{"name":"p"}],"id":"","kind":"","name":"","relations":null,"state":""})"},
      {"null optional is absent", RoundTrip<Device>, R"({"name":null,"detail":null})",
       R"({"capabilities":null,"id":"","kind":"","relations":null,"state":""})"},
      {"detail with only type", RoundTrip<DeviceDetail>, R"({"type":"fan"})", R"({"type":"fan"})"},
      {"detail without type gains an empty one", RoundTrip<DeviceDetail>, R"({"zeta":1,"a":"x"})",
       R"({"a":"x","type":"","zeta":1})"},
      {"float32 in shortest single-precision form", RoundTrip<DeviceTelemetry>,
       R"({"device_id":"fan","metrics":{"temp":45.3,"duty":0.1,"big":16777217,"tiny":1e-7,"neg":-2.5},
           "invalid_metrics":[],"schema":"s","updated_at":"2026-07-01T10:00:00.500+02:00"})",
       R"({"device_id":"fan","invalid_metrics":[],"metrics":{"big":16777216,"duty":0.1,"neg":-2.5,"temp":45.3,"tiny":1e-7},"schema":"s","updated_at":"2026-07-01T10:00:00.5+02:00"})"},
      {"missing timestamp is the zero time", RoundTrip<Operation>,
       R"({"id":"op1","created_at":"2026-07-01T10:00:00Z"})",
       R"({"command":"","created_at":"2026-07-01T10:00:00Z","device_id":"","id":"op1","state":"","updated_at":"0001-01-01T00:00:00Z"})"},
      {"operation error and generic result", RoundTrip<Operation>,
       R"({"error":{"code":"X","message":"m","retryable":true},"result":{"b":40.0,"a":[1,2.5,{"z":true,"y":null}]}})",
       R"({"command":"","created_at":"0001-01-01T00:00:00Z","device_id":"","error":{"code":"X","message":"m","retryable":true},"id":"","result":{"a":[1,2.5,{"y":null,"z":true}],"b":40},"state":"","updated_at":"0001-01-01T00:00:00Z"})"},
      {"event properties", RoundTrip<EventRecord>,
       R"({"time":"2026-07-01T00:00:00Z","name":"fan.stall","properties":{"event:severity":"alert","b":""}})",
       R"({"name":"fan.stall","properties":{"b":"","event:severity":"alert"},"time":"2026-07-01T00:00:00Z"})"},
      {"duplicate keys: last wins", RoundTrip<DeviceRelation>,
       R"({"target":"a","target":"b","type":"parent"})", R"({"target":"b","type":"parent"})"},
      {"int64 exact at the edges", RoundTrip<MemoryDetail>,
       R"({"total_bytes":9223372036854775807,"modules":-9223372036854775808,"speed_mts":9007199254740993,"type":"memory"})",
       R"({"modules":-9223372036854775808,"speed_mts":9007199254740993,"total_bytes":9223372036854775807,"type":"memory"})"},
      {"envelope: data null stays null, other members dropped", RoundTrip<GetDevicesResponse>,
       R"({"data":null,"meta":{"n":1}})", R"({"data":null})"},
      {"settings object required, empty object kept", RoundTrip<GetDeviceSettingsResponse>,
       R"({"data":{"schema":"fan.settings.v1","resource_version":"7","values":{}}})",
       R"({"data":{"resource_version":"7","schema":"fan.settings.v1","values":{}}})"},
      {"settings schema, values_schema missing", RoundTrip<SettingsSchema>, R"({"id":"s"})",
       R"({"id":"s","values_schema":null})"},
      {"health answer", RoundTrip<BaseResponse>, R"({"message":"ok"})", R"({"message":"ok"})"},
      {"error response", RoundTrip<ErrorResponse>,
       R"({"message":"m","code":"SETTINGS_VERSION_CONFLICT","details":{"current_resource_version":"8"}})",
       R"({"code":"SETTINGS_VERSION_CONFLICT","details":{"current_resource_version":"8"},"message":"m","retryable":false})"},
  };
  // ASSERT stops at the first row that fails to decode and prints that row's error message.
  for (const auto& c : cases) {
    auto got = c.round_trip(c.input);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// Same shape as RoundTripCase, but want_error is the exact message the decode must fail with.
struct RejectCase {
  const char* name;
  std::function<Result<std::string>(std::string_view)> round_trip;
  const char* input;
  const char* want_error;
};

// Messages read "json: <Type>.<path>: ...", with list indexes as [i] and map keys as ["k"]. A list
// decoded at the top has no type name, so its path starts at [0]. The number is printed as it was
// read: 1e3 shows as 1000, and -9223372036854775809 shows rounded to -9223372036854775808. Open
// records report "error reading 'type'". At the top this has no path prefix; nested, it gets the
// enclosing member's path.
TEST(ModelCodec, RejectsValuesThatDoNotFitTheirType) {
  const RejectCase cases[] = {
      {"scalar for a list", RoundTrip<Device>, R"({"capabilities":"x"})",
       "json: Device.capabilities: expected array, got string"},
      {"nested member of the wrong type", RoundTrip<Device>, R"({"capabilities":[{},{"name":5}]})",
       "json: Device.capabilities[1].name: expected string, got number 5"},
      {"fraction in an integer", RoundTrip<CpuDetail>, R"({"cores":1.5})",
       "json: CpuDetail.cores: number 1.5 is not an integer (it has a fraction or exponent)"},
      {"exponent in an integer", RoundTrip<CpuDetail>, R"({"cores":1e3})",
       "json: CpuDetail.cores: number 1000 is not an integer (it has a fraction or exponent)"},
      {"integer above int64", RoundTrip<CpuDetail>, R"({"cores":9223372036854775808})",
       "json: CpuDetail.cores: number 9223372036854775808 is out of range for a 64-bit integer"},
      {"integer below int64", RoundTrip<CpuDetail>, R"({"cores":-9223372036854775809})",
       "json: CpuDetail.cores: number -9223372036854775808 is out of range for a 64-bit integer"},
      {"string for an integer", RoundTrip<CpuDetail>, R"({"cores":"8"})",
       "json: CpuDetail.cores: expected integer, got string"},
      {"optional integer checked too", RoundTrip<NicDetail>, R"({"mtu":1500.5})",
       "json: NicDetail.mtu: number 1500.5 is not an integer (it has a fraction or exponent)"},
      {"non-string property", RoundTrip<EventRecord>, R"({"properties":{"a":"x","b":1}})",
       R"(json: EventRecord.properties["b"]: expected string, got number 1)"},
      {"float32 out of range", RoundTrip<DeviceTelemetry>, R"({"metrics":{"t":1e39}})",
       R"(json: DeviceTelemetry.metrics["t"]: number 1e+39 is out of range for float32)"},
      {"string metric", RoundTrip<TelemetryPoint>, R"({"metrics":{"t":"hot"}})",
       R"(json: TelemetryPoint.metrics["t"]: expected number, got string)"},
      {"bad timestamp", RoundTrip<TelemetryPoint>, R"({"time":"yesterday"})",
       R"(json: TelemetryPoint.time: parsing time "yesterday" as RFC 3339: invalid format)"},
      {"timestamp that is not a string", RoundTrip<TelemetryPoint>, R"({"time":1700000000})",
       "json: TelemetryPoint.time: expected RFC 3339 timestamp string, got number 1700000000"},
      {"boolean as string", RoundTrip<OperationError>, R"({"retryable":"yes"})",
       "json: OperationError.retryable: expected boolean, got string"},
      {"list for an object", RoundTrip<SettingsDocument>, R"({"values":[]})",
       "json: SettingsDocument.values: expected object, got array"},
      {"one bad event rejects the whole answer", RoundTrip<GetEventsResponse>,
       R"({"data":[{"name":"a"},{"name":"b","properties":{"n":2}}]})",
       R"(json: GetEventsResponse.data[1].properties["n"]: expected string, got number 2)"},
      {"list at the top", RoundTrip<std::vector<TelemetryPoint>>, R"([{"metrics":{"t":true}}])",
       R"(json: [0].metrics["t"]: expected number, got boolean)"},
      {"record that is not an object", RoundTrip<Device>, "[]",
       "json: Device: expected object, got array"},
      {"open record type of the wrong type", RoundTrip<DeviceDetail>, R"({"type":5})",
       "error reading 'type': json: expected string, got number 5"},
      {"open record inside a record", RoundTrip<Device>, R"({"detail":{"type":[]}})",
       "json: Device.detail: error reading 'type': json: expected string, got array"},
      {"open record that is not an object", RoundTrip<DeviceCommand>, "7",
       "json: DeviceCommand: expected object, got number 7"},
  };
  for (const auto& c : cases) {
    auto got = c.round_trip(c.input);
    // got holds a value when this assertion fails, so printing *got shows what was wrongly
    // accepted.
    ASSERT_FALSE(got.has_value()) << c.name << ": decoded as " << *got;
    EXPECT_EQ(got.error().message(), c.want_error) << c.name;
  }
}

// Column 11 of {"id":"x",} is the closing brace that follows the trailing comma. Empty text and
// content after the value must fail as well.
TEST(ModelCodec, MalformedTextIsAParseError) {
  auto got = FromJSONText<Device>(R"({"id":"x",})");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().message().starts_with("json: parse error at line 1, column 11"))
      << got.error().message();
  EXPECT_FALSE(FromJSONText<Device>("").has_value());
  EXPECT_FALSE(FromJSONText<Device>(R"({"id":"x"} trailing)").has_value());
}

// Month 13 fails the time parser. The decode error keeps that parser error as its Cause, and the
// cause's own message is what starts with "parsing time".
TEST(ModelCodec, BadTimestampKeepsTheParseErrorAsCause) {
  auto got = FromJSONText<EventRecord>(R"({"time":"2026-13-01T00:00:00Z"})");
  ASSERT_FALSE(got.has_value());
  ASSERT_NE(got.error().Cause(), nullptr);
  EXPECT_TRUE(got.error().Cause()->message().starts_with("parsing time"));
}

// Encoding merges Type into AdditionalProperties and writes the members sorted. An absent Object
// and an empty one both give just the type. A "type" key inside AdditionalProperties wins over the
// Type field, so "power-off" replaces "power-on". A NaN value makes encoding fail with a message
// naming the member.
TEST(ModelCodec, OpenRecordEncoding) {
  DeviceCommand self_test{"self-test", Object{{"test", "long"}}};
  EXPECT_EQ(*ToJSONText(self_test), R"({"test":"long","type":"self-test"})");
  EXPECT_EQ(*ToJSONText(DeviceCommand{"power-on", {}}), R"({"type":"power-on"})");
  EXPECT_EQ(*ToJSONText(DeviceCommand{"power-on", Object{}}), R"({"type":"power-on"})");
  DeviceCommand replaced{"power-on", Object{{"type", "power-off"}, {"confirm", true}}};
  EXPECT_EQ(*ToJSONText(replaced), R"({"confirm":true,"type":"power-off"})");
  DeviceCommand after{"x", Object{{"zone", 1}, {"dry_run", true}, {"u", 2}}};
  EXPECT_EQ(*ToJSONText(after), R"({"dry_run":true,"type":"x","u":2,"zone":1})");

  DeviceCommand bad{"x", Object{{"a", 1}, {"n", std::nan("")}}};
  auto text = ToJSONText(bad);
  ASSERT_FALSE(text.has_value());
  EXPECT_TRUE(text.error().message().starts_with("error marshaling 'n': "))
      << text.error().message();
}

// On decode, "type" is moved into Type and taken out of AdditionalProperties, so four members
// leave three. Numbers kept in AdditionalProperties are stored as floats even when integral. With
// only a type, AdditionalProperties stays absent. Without a type, Type is empty and a null member
// is kept as null.
TEST(ModelCodec, OpenRecordDecoding) {
  auto cpu = FromJSONText<DeviceDetail>(R"({"type":"cpu","cores":8,"threads":16,"package_id":0})");
  ASSERT_TRUE(cpu.has_value());
  EXPECT_EQ(cpu->Type, "cpu");
  ASSERT_TRUE(cpu->AdditionalProperties.has_value());
  EXPECT_EQ(cpu->AdditionalProperties->size(), 3u);
  EXPECT_TRUE(cpu->AdditionalProperties->at("cores").is_number_float());

  auto only_type = FromJSONText<DeviceDetail>(R"({"type":"fan"})");
  ASSERT_TRUE(only_type.has_value());
  EXPECT_FALSE(only_type->AdditionalProperties.has_value());

  auto no_type = FromJSONText<DeviceDetail>(R"({"a":null})");
  ASSERT_TRUE(no_type.has_value());
  EXPECT_EQ(no_type->Type, "");
  EXPECT_TRUE(no_type->AdditionalProperties->at("a").is_null());
}

// A variant is decoded first as its generic open record and then converted with ConvertJSON. The
// CPU row shows that members beyond the generic ones, such as model, survive the trip and that an
// absent Vendor stays empty. The fan settings also reach nested lists through the conversion. A
// deadband of 5.5 decodes fine in the generic document but fails conversion, so the fraction check
// applies there too.
TEST(ModelCodec, VariantsAreReadThroughText) {
  auto detail = FromJSONText<DeviceDetail>(
      R"({"type":"cpu","cores":8,"threads":16,"package_id":0,"model":"Xeon"})");
  ASSERT_TRUE(detail.has_value());
  auto cpu = ConvertJSON<CpuDetail>(*detail);
  ASSERT_TRUE(cpu.has_value()) << cpu.error().message();
  EXPECT_EQ(cpu->Cores, 8);
  EXPECT_EQ(cpu->Threads, 16);
  EXPECT_EQ(cpu->Model, "Xeon");
  EXPECT_FALSE(cpu->Vendor.has_value());

  auto document = FromJSONText<SettingsDocument>(
      R"({"schema":"fan.settings.v1","values":{"deadband":5,"mode":"auto",
          "curves":{"board":[{"percent":30,"temperature_c":40}],"hdd":[]}}})");
  ASSERT_TRUE(document.has_value());
  auto fan = ConvertJSON<FanSettings>(*document->Values);
  ASSERT_TRUE(fan.has_value()) << fan.error().message();
  EXPECT_EQ(fan->Deadband, 5);
  EXPECT_EQ(fan->Mode, "auto");
  EXPECT_EQ(fan->Curves.Board->at(0).TemperatureC, 40);
  EXPECT_FALSE(fan->Curves.Nvme.has_value());

  auto fractional = FromJSONText<SettingsDocument>(R"({"values":{"deadband":5.5}})");
  ASSERT_TRUE(fractional.has_value());
  EXPECT_FALSE(ConvertJSON<FanSettings>(*fractional->Values).has_value());
}

// ToJSON also serves lists, optionals and plain scalars. An empty optional writes null and an
// empty vector writes []. 45.3f prints in its shortest float32 form, and 40.0 prints as 40. int64
// max stays exact.
TEST(ModelCodec, ToJSONServesListsOptionalsAndScalars) {
  std::vector<Device> devices(1);
  devices[0].Id = "a";
  EXPECT_EQ(*encode::WriteJSON(ToJSON(devices), 0),
            R"([{"capabilities":null,"id":"a","kind":"","relations":null,"state":""}])");
  EXPECT_EQ(*encode::WriteJSON(ToJSON(std::optional<Device>{}), 0), "null");
  EXPECT_EQ(*encode::WriteJSON(ToJSON(std::vector<std::string>{}), 0), "[]");
  EXPECT_EQ(*encode::WriteJSON(ToJSON(45.3f), 0), "45.3");
  EXPECT_EQ(*encode::WriteJSON(ToJSON(40.0), 0), "40");
  EXPECT_EQ(*encode::WriteJSON(ToJSON(std::numeric_limits<int64_t>::max()), 0),
            "9223372036854775807");
  EXPECT_EQ(render_probe::Render(DeviceRelation{"b", "parent"}),
            R"({"target":"b","type":"parent"})");
  EXPECT_EQ(render_probe::Render(std::vector<DeviceRelation>{{"b", "parent"}}),
            R"([{"target":"b","type":"parent"}])");
  EXPECT_EQ(render_probe::Render(std::optional<DeviceRelation>{}), "null");
  // Pretty output for people keeps the same order.
  EXPECT_EQ(*encode::WriteJSON(ToJSON(DeviceRelation{"b", "parent"}), 2),
            "{\n  \"target\": \"b\",\n  \"type\": \"parent\"\n}");
}

// Records are printed without a tree (StreamJSON); the text must be what the tree gives.
template <typename T>
void expectStreamedAsTree(std::string_view text) {
  // A failed decode stops this helper before streaming. Each value is streamed at both indents and
  // must match the tree text exactly, so the compact and pretty layouts are both compared.
  auto value = FromJSONText<T>(text);
  ASSERT_TRUE(value) << value.error().message();
  for (int indent : {0, 2}) {
    encode::JSONStream out(indent);
    StreamJSON(out, *value);
    EXPECT_EQ(*out.Take(), *encode::WriteJSON(ToJSON(*value), indent)) << text;
  }
}

// The inputs cover nested open-record values, null and empty data lists, empty and null metrics,
// very small and very large floats, and times with fractions and offsets. An operation with a
// generic result is included as well.
TEST(ModelCodec, StreamedTextIsTheTreeText) {
  expectStreamedAsTree<GetDevicesResponse>(
      R"({"data":[{"id":"cpu0","kind":"cpu","name":"CPU 0","state":"online",
          "capabilities":[{"name":"telemetry","commands":[],"schema":"s"},{"name":"p"}],
          "relations":[{"target":"board","type":"parent"}],
          "detail":{"type":"cpu","cores":8,"model":"x<y>","flags":["a","b"],"cache":{"l2":1.5}}},
         {"id":"fan","state":"degraded"}]})");
  expectStreamedAsTree<GetDevicesResponse>(R"({"data":[]})");
  expectStreamedAsTree<GetDevicesResponse>(R"({"data":null})");
  expectStreamedAsTree<GetDeviceTelemetryHistoryResponse>(
      R"({"data":[{"metrics":{"fan_rpm":954,"temperature_c":43.8,"tiny":1e-7,"big":1e21},
                   "time":"2026-12-15T07:34:00.25+02:00"},
                  {"metrics":{},"time":"2026-12-15T07:34:01Z"},{"metrics":null}]})");
  expectStreamedAsTree<Operation>(
      R"({"id":"op","error":{"code":"X","message":"m","retryable":true},
          "result":{"b":40.0,"a":[1,2.5,{"z":true,"y":null}]}})");
  expectStreamedAsTree<GetDeviceSettingsResponse>(
      R"({"data":{"schema":"fan.settings.v1","resource_version":"7","values":{"mode":"auto"}}})");
}

}  // namespace
}  // namespace tarn::api::device_management
