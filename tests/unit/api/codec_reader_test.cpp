// The streaming reader against decoding a parsed tree, and the rules that only the reader can get
// wrong: duplicate members, state left behind by skipped or failed values, and nesting.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/device_management/model.h"

// A type with only a tree decoder: it keeps the compact text of whatever value it is given.
namespace tarn::api::codec {
struct TextOf {
  std::string text;
};
template <>
struct Codec<TextOf> {
  static OrderedJson Encode(const TextOf& v) { return OrderedJson(v.text); }
  static bool Decode(const Json& j, TextOf& out, DecodeFailure& failure) {
    if (j.is_boolean()) {
      failure.Set("booleans are refused");
      return false;
    }
    out.text = j.dump();
    return true;
  }
};
}  // namespace tarn::api::codec

namespace tarn::api::device_management {
namespace {

// Decodes text as T and writes it back compactly, or gives the error's message.
template <typename T>
std::string viaReader(std::string_view text) {
  auto value = FromJSONText<T>(text);
  if (!value) return "error: " + value.error().message();
  return *ToJSONText(*value);
}

// The same through nlohmann's tree and the tree decoders.
template <typename T>
std::string viaTree(std::string_view text) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return "error: json: " + std::string(e.what()).substr(std::string(e.what()).find("] ") + 2);
  }
  auto value = FromJSON<T>(document);
  if (!value) return "error: " + value.error().message();
  return *ToJSONText(*value);
}

struct Case {
  const char* input;
  std::function<std::string(std::string_view)> reader;
  std::function<std::string(std::string_view)> tree;
};

template <typename T>
Case Of(const char* input) {
  return {input, viaReader<T>, viaTree<T>};
}

TEST(CodecReader, AgreesWithTheTreeDecoder) {
  const Case cases[] = {
      Of<GetDevicesResponse>(
          R"({"data":[{"id":"fan-1","kind":"fan","name":"Fan","state":"online",
             "capabilities":[{"name":"telemetry","schema":"fan.telemetry.v1"},
                             {"name":"power","commands":["power-on","power-off"]}],
             "relations":[{"target":"zone-1","type":"member-of"}],
             "detail":{"type":"cpu","cores":8,"nested":{"b":[1,2.5,{"c":null}],"a":true}}},
             {"id":"d2","detail":null,"relations":null}],"meta":{"total":2}})"),
      Of<GetDevicesResponse>(R"({"data":[]})"),
      Of<GetDevicesResponse>(R"({"data":[null,{}]})"),
      Of<GetDevicesResponse>("null"),
      Of<GetDevicesResponse>(R"({"data":{}})"),
      Of<GetDevicesResponse>(R"({"data":[{"capabilities":[{"name":"x"},{"name":[1]}]}]})"),
      Of<GetDevicesResponse>(R"({"data":[{"id":"a"},{"detail":{"type":{}}}]})"),
      // Unknown members of any shape are skipped; the path resumes after them.
      Of<Device>(R"({"x":{"y":[1,{"z":2}],"id":5},"capabilities":[{"name":1}]})"),
      Of<Device>(R"({"x":[[],[[{}]]],"id":"after"})"),
      Of<GetDeviceTelemetryHistoryResponse>(
          R"({"data":[{"time":"2026-07-01T10:00:00Z","metrics":{"a":1,"b":2.5}},
                      {"time":"2026-07-01T10:00:01.25+02:00","metrics":{"a":1,"b":"x"}}]})"),
      Of<GetDeviceTelemetryResponse>(
          R"({"data":{"metrics":{"t":3.4028235e38,"u":-0,"v":1e-46},"invalid_metrics":["u"]}})"),
      Of<GetDeviceTelemetryResponse>(R"({"data":{"metrics":{"t":3.4028236e38}}})"),
      Of<GetEventsResponse>(
          R"({"data":[{"name":"a","properties":{"z":"1","a":"2"},"time":"2026-07-01T00:00:00Z"}]})"),
      Of<GetEventsResponse>(R"({"data":[{"name":"a","properties":{"k":false}}]})"),
      Of<GetOperationResponse>(
          R"({"data":{"id":"op","state":"running","result":{"n":18446744073709551615,"m":-1,
             "s":"\u00e9\u2028<&>","l":[[]]},"error":{"code":"E","retryable":1}}})"),
      Of<GetDeviceSettingsResponse>(R"({"data":{"values":{"a":{"b":{"c":[1,2,3]}}},"x":1}})"),
      Of<GetSettingsSchemaResponse>(R"({"data":{"id":"s","values_schema":[]}})"),
      Of<CpuDetail>(R"({"cores":-9223372036854775808,"threads":9223372036854775807})"),
      Of<CpuDetail>(R"({"cores":-9223372036854775809})"),
      Of<CpuDetail>(R"({"cores":18446744073709551616})"),
      Of<CpuDetail>(R"({"cores":2.0})"),
      Of<CpuDetail>(R"({"cores":true})"),
      Of<ErrorResponse>(
          R"({"code":"X","details":{"current_resource_version":"9"},"retryable":true})"),
      Of<ErrorResponse>(R"({"details":"no"})"),
      Of<DeviceDetail>(R"({"type":"nic","mtu":1500,"wireless":false})"),
      Of<DeviceDetail>(R"({"type":null,"a":1})"),
      Of<DeviceDetail>(R"([])"),
      Of<DeviceCommand>(R"({"type":"self-test","test":"long"})"),
      Of<FanSettings>(R"({"curves":{"board":[{"percent":30,"temperature_c":40}]},"mode":"auto"})"),
      Of<std::vector<TelemetryPoint>>(R"([{"metrics":{"t":1}},{"metrics":null},{}])"),
      Of<std::map<std::string, float>>(R"({"b":1,"a":2})"),
      // Duplicate members whose every occurrence fits: the last one wins, whole.
      Of<Device>(R"({"capabilities":[{"name":"a"},{"name":"b"}],"capabilities":[{"name":"c"}]})"),
      Of<Device>(R"({"detail":{"type":"cpu","cores":1},"detail":{"type":"gpu"}})"),
      Of<Device>(R"({"detail":{"type":"cpu","type":null}})"),
      Of<Device>(
          R"({"name":"x","name":null,"relations":[{"type":"a","target":"t"}],"relations":[]})"),
      Of<DeviceTelemetry>(R"({"metrics":{"a":1,"b":2},"metrics":{"c":3},"updated_at":null})"),
      Of<DeviceTelemetry>(R"({"metrics":{"a":1,"a":2}})"),
      Of<DeviceTelemetry>(R"({"metrics":{"c":1,"a":2,"b":3,"a":4,"B":5,"":6}})"),
      Of<Operation>(
          R"({"result":{"a":1,"a":{"b":2}},"error":{"code":"A"},"error":{"message":"m"}})"),
      // A syntax error wins over a value of the wrong type before it.
      Of<Device>(R"({"id":5,})"),
      Of<Device>(R"({"id":5} x)"),
      Of<Device>(R"({"capabilities":"x","id":"\ud800"})"),
      Of<Device>(""),
      Of<Device>("[1,2"),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reader(c.input), c.tree(c.input)) << c.input;
  }
}

TEST(CodecReader, EveryOccurrenceOfADuplicateMemberMustFit) {
  // A tree keeps only the last occurrence; the reader checks each one as it goes.
  EXPECT_EQ(viaReader<Device>(R"({"id":5,"id":"x"})"),
            "error: json: Device.id: expected string, got number 5");
  EXPECT_EQ(viaReader<DeviceDetail>(R"({"type":1,"type":"cpu"})"),
            "error: error reading 'type': json: expected string, got number 1");
}

TEST(CodecReader, TypesWithOnlyATreeDecoderAreReadThroughATree) {
  using Texts = std::map<std::string, codec::TextOf>;
  EXPECT_EQ(viaReader<Texts>(R"({"a":1,"b":[1,{"c":2.5}],"c":"s","d":null,"e":{}})"),
            R"({"a":"1","b":"[1,{\"c\":2.5}]","c":"\"s\"","d":"","e":"{}"})");
  EXPECT_EQ(viaReader<Texts>(R"({"a":[1],"b":true})"),
            R"(error: json: ["b"]: booleans are refused)");
  EXPECT_EQ(viaReader<Texts>(R"({"a":[1],"b":[true]})"), viaTree<Texts>(R"({"a":[1],"b":[true]})"));
}

// text nested depth levels deep: open repeated, then the innermost value, then close repeated.
std::string nested(const std::string& open, const std::string& innermost, const std::string& close,
                   size_t depth) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + innermost.size());
  for (size_t i = 0; i < depth; ++i) text += open;
  text += innermost;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

struct NestingCase {
  const char* name;
  std::string input;
  std::string want;  // the error, or "" for success
};

TEST(CodecReader, NestingIsLimited) {
  const std::string device = R"({"data":{"id":"d","detail":)";
  const std::string limit = std::to_string(api::codec::kMaxNestingDepth);
  const std::string too_deep =
      "error: json: GetDeviceResponse.data.detail: nested deeper than " + limit + " levels";
  // The envelope, the device and the detail take three levels.
  const size_t room = api::codec::kMaxNestingDepth - 3;
  const NestingCase cases[] = {
      {"arrays in the detail, 100000 deep",
       device + R"({"type":"x","a":)" + nested("[", "", "]", 100000) + "}}}", too_deep},
      {"objects in the detail, 100000 deep",
       device + R"({"type":"x","a":)" + nested(R"({"a":)", "1", "}", 100000) + "}}}", too_deep},
      {"arrays in an unknown member",
       device + "null," + R"("x":)" + nested("[", "", "]", 100000) + "}}",
       "error: json: GetDeviceResponse.data: nested deeper than " + limit + " levels"},
      {"at the limit", device + R"({"type":"x","a":)" + nested("[", "", "]", room) + "}}}", ""},
      {"one past the limit",
       device + R"({"type":"x","a":)" + nested("[", "", "]", room + 1) + "}}}", too_deep},
      {"too deep and malformed: the syntax error wins",
       device + R"({"type":"x","a":)" + nested("[", "", "]", 100000) + "}}",
       "error: json: parse error at line 1, column"},
  };
  for (const auto& c : cases) {
    auto got = viaReader<GetDeviceResponse>(c.input);
    if (c.want.empty()) {
      EXPECT_FALSE(got.starts_with("error:")) << c.name << ": " << got;
    } else {
      EXPECT_TRUE(got.starts_with(c.want)) << c.name << ": " << got;
    }
  }
}

TEST(CodecReader, GenericParsingIsLimitedToo) {
  // The user service's answers and other generic documents go through ParseJSONText.
  auto deep = api::codec::ParseJSONText(R"({"data":)" + nested(R"({"a":)", "1", "}", 100000) + "}");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message(),
            "json: nested deeper than " + std::to_string(api::codec::kMaxNestingDepth) + " levels");

  // Below the limit it is nlohmann's own tree, integers kept.
  auto plain = api::codec::ParseJSONText(R"({"b":[1,-2,2.5,"s",true,null],"a":{}})");
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  EXPECT_EQ(*plain, nlohmann::json::parse(R"({"b":[1,-2,2.5,"s",true,null],"a":{}})"));
  EXPECT_TRUE((*plain)["b"][0].is_number_unsigned());
  EXPECT_TRUE((*plain)["b"][1].is_number_integer());
}

}  // namespace
}  // namespace tarn::api::device_management

namespace tarn::api::device_management {
namespace {

// The history read point by point (FromJSONTextEach) written as its points arrive, against the
// same text decoded whole: the same list (or null), or the same error.
std::string viaSink(std::string_view text) {
  encode::JSONStream out(0);
  codec::ListSink<TelemetryPoint> sink;
  sink.start = [&] {
    out = encode::JSONStream(0);
    out.BeginArray();
  };
  sink.each = [&](const TelemetryPoint& point) { codec::StreamJSON(out, point); };
  auto envelope = codec::FromJSONTextEach<&GetDeviceTelemetryHistoryResponse::Data,
                                          GetDeviceTelemetryHistoryResponse>(text, sink);
  if (!envelope) return "error: " + envelope.error().message();
  if (envelope->Data) return "error: the list was kept";
  if (!sink.present) return "null";
  out.EndArray();
  return *out.Take();
}

std::string viaRecords(std::string_view text) {
  auto envelope = FromJSONText<GetDeviceTelemetryHistoryResponse>(text);
  if (!envelope) return "error: " + envelope.error().message();
  return *ToJSONText(envelope->Data);
}

TEST(CodecReader, ListsReadElementByElementMatchTheWholeList) {
  const std::string a = R"({"metrics":{"percent":40,"fan_rpm":900},"time":"2026-07-22T10:00:00Z"})";
  const std::string b = R"({"time":"2026-07-22T10:00:01.5+02:00","metrics":{"temp":41.5}})";
  for (const std::string& text : std::vector<std::string>{
           R"({"data":[)" + a + "," + b + "]}", R"({"data":[)" + b + "," + a + "," + b + "]}",
           R"({"data":[)" + a + R"(,{"time":"2026-07-22T10:00:02Z"}]})",  // no metrics carried over
           R"({"data":[]})", R"({"data":null})", R"({})",
           R"({"other":[1,{"x":2}],"data":[)" + a + "]}",
           R"({"data":[)" + a + "," + a + R"(],"data":[)" + b + "]}",  // the last list wins
           R"({"data":[)" + a + R"(],"data":null})", R"({"data":[null,)" + a + "]}",
           R"({"data":[)" + a + R"(,{"metrics":{"x":"high"}}]})",  // a type error and its path
           R"({"data":[)" + a + R"(,{"time":"yesterday"}]})",
           R"({"data":[)" + a + R"(,{"metrics":[]}]})", R"({"data":{}})",
           R"({"data":[)" + a + ",]}",  // malformed after a good point
       }) {
    EXPECT_EQ(viaSink(text), viaRecords(text)) << text;
  }
}

}  // namespace
}  // namespace tarn::api::device_management
