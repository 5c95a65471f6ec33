// The cheap check of a history answer against the full decode: whatever it accepts the full
// decode accepts, with the same lists, and the faults it leaves to the full decode keep their
// messages through the parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/device_management/history_check.h"
#include "api/device_management/response_parsers.h"

namespace tarn::api::device_management {
namespace {

enum class Quick { kDecodes, kUnsure };

struct CheckCase {
  const char* name;
  std::string text;
  Quick quick;
  bool decodes;  // the full decode's verdict
};

struct FullDecode {
  bool ok = false;
  std::string error;
  size_t lists = 0;
  bool present = false;
};

FullDecode fullHistoryDecode(std::string_view text) {
  codec::ListSink<TelemetryPoint> points;
  FullDecode out;
  points.start = [&] { ++out.lists; };
  points.each = [](const TelemetryPoint&) {};
  auto r = codec::FromJSONTextEach<&GetDeviceTelemetryHistoryResponse::Data,
                                   GetDeviceTelemetryHistoryResponse>(text, points);
  out.ok = r.has_value();
  if (!r) out.error = r.error().message();
  out.present = points.present;
  return out;
}

http::Response historyAnswer(std::string body) {
  http::Response r;
  r.status_code = 200;
  r.status = "200";
  r.headers.Set("Content-Type", "application/json");
  r.body = std::move(body);
  return r;
}

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(TelemetryHistoryCheck, AgreesWithTheFullDecode) {
  const std::string point = R"({"metrics":{"rpm":1200,"temp":41.5},"time":"2026-09-08T08:01:10Z"})";
  const std::vector<CheckCase> cases = {
      {"plain", R"({"data":[)" + point + "," + point + "]}", Quick::kDecodes, true},
      {"empty list", R"({"data":[]})", Quick::kDecodes, true},
      {"null data", R"({"data":null})", Quick::kDecodes, true},
      {"no data", R"({"other":{"a":[1,{"b":null}]}})", Quick::kDecodes, true},
      {"duplicated data, last a list", R"({"data":null,"data":[)" + point + "]}", Quick::kDecodes,
       true},
      {"duplicated data, last null", R"({"data":[)" + point + R"(],"data":null})", Quick::kDecodes,
       true},
      {"duplicated data, two lists", R"({"data":[],"data":[)" + point + "]}", Quick::kDecodes,
       true},
      {"null point and null members", R"({"data":[null,{"metrics":null,"time":null}]})",
       Quick::kDecodes, true},
      {"missing members", R"({"data":[{},{"metrics":{}}]})", Quick::kDecodes, true},
      {"null metric", R"({"data":[{"metrics":{"rpm":null}}]})", Quick::kDecodes, true},
      {"unknown members skipped", R"({"data":[{"x":[{"y":"\u00e9"}],"metrics":{}}],"z":1e5})",
       Quick::kDecodes, true},
      {"escaped metric name", R"({"data":[{"metrics":{"r\u0070m":1}}]})", Quick::kDecodes, true},
      {"offset and fraction", R"({"data":[{"time":"2026-09-08T10:01:10.123456789+02:00"}]})",
       Quick::kDecodes, true},
      {"BOM and white space", "\xEF\xBB\xBF { \"data\" : [ ] } \n", Quick::kDecodes, true},
      {"NUL after the value", std::string(R"({"data":[]})") + '\0' + "junk", Quick::kDecodes, true},
      {"float32 limit", R"({"data":[{"metrics":{"a":3.4028234e38,"b":-1e-50}}]})", Quick::kDecodes,
       true},
      // Faults: the cheap check is unsure and the full decode names them.
      {"data not a list", R"({"data":{}})", Quick::kUnsure, false},
      {"data a string", R"({"data":"x"})", Quick::kUnsure, false},
      {"point a number", R"({"data":[1]})", Quick::kUnsure, false},
      {"point a list", R"({"data":[[]]})", Quick::kUnsure, false},
      {"metrics a list", R"({"data":[{"metrics":[]}]})", Quick::kUnsure, false},
      {"metric a string", R"({"data":[{"metrics":{"rpm":"1"}}]})", Quick::kUnsure, false},
      {"metric a boolean", R"({"data":[{"metrics":{"rpm":true}}]})", Quick::kUnsure, false},
      {"metric beyond float32", R"({"data":[{"metrics":{"rpm":3.5e38}}]})", Quick::kUnsure, false},
      {"metric beyond float32, no exponent",
       R"({"data":[{"metrics":{"rpm":)" + std::string(40, '9') + "}}]}", Quick::kUnsure, false},
      {"time a number", R"({"data":[{"time":5}]})", Quick::kUnsure, false},
      {"time not RFC 3339", R"({"data":[{"time":"2026-09-08 08:01:10Z"}]})", Quick::kUnsure, false},
      {"time out of range", R"({"data":[{"time":"2026-02-30T08:01:10Z"}]})", Quick::kUnsure, false},
      {"bad time in an earlier data", R"({"data":[{"time":"x"}],"data":[]})", Quick::kUnsure,
       false},
      {"answer a list", "[]", Quick::kUnsure, false},
      {"trailing garbage", R"({"data":[]} x)", Quick::kUnsure, false},
      {"cut short", R"({"data":[)" + point, Quick::kUnsure, false},
      {"bad UTF-8 in a skipped string", "{\"x\":\"\xC0\xAF\",\"data\":[]}", Quick::kUnsure, false},
      {"number beyond double range", R"({"x":1e999,"data":[]})", Quick::kUnsure, false},
      {"leading zero", R"({"data":[{"metrics":{"a":01}}]})", Quick::kUnsure, false},
      {"nested at the limit", R"({"x":)" + nested(511) + R"(,"data":[]})", Quick::kDecodes, true},
      {"nested too deep", R"({"x":)" + nested(512) + R"(,"data":[]})", Quick::kUnsure, false},
      {"nested too deep in a point", R"({"data":[{"x":)" + nested(510) + "}]}", Quick::kUnsure,
       false},
      // Answers that decode but that the cheap check leaves to the full decode.
      {"escaped data key", R"({"d\u0061ta":[]})", Quick::kUnsure, true},
      {"escaped time", R"({"data":[{"time":"2026-09-08T08:01:10\u005A"}]})", Quick::kUnsure, true},
      {"null answer", "null", Quick::kUnsure, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FullDecode full = fullHistoryDecode(c.text);
    EXPECT_EQ(full.ok, c.decodes) << full.error;
    const auto shape = QuickCheckTelemetryHistory(c.text);
    EXPECT_EQ(shape.has_value(), c.quick == Quick::kDecodes);
    if (shape) {
      ASSERT_TRUE(full.ok) << "the cheap check accepted what does not decode";
      EXPECT_EQ(shape->lists, full.lists);
      EXPECT_EQ(shape->present, full.present);
    }

    // Through the parser, the cheap check in front of the full decode.
    codec::ListSink<TelemetryPoint> points{.check_only = true};
    size_t lists = 0;
    points.start = [&] { ++lists; };
    points.each = [](const TelemetryPoint&) {};
    auto parsed = ParseGetDeviceTelemetryHistoryHTTPResponseEach(historyAnswer(c.text), points);
    ASSERT_EQ(parsed.has_value(), full.ok);
    if (!parsed) {
      EXPECT_EQ(parsed.error().message(), full.error);
      continue;
    }
    EXPECT_EQ(lists, full.lists);
    EXPECT_EQ(points.present, full.present);
    EXPECT_EQ(parsed->Body, c.text);
    EXPECT_TRUE(parsed->JSON200.has_value());
  }
}

// Points read one by one into one reused record, whose metric map keeps its storage, against
// the points decoded whole: nothing of a point is left over in the next.
TEST(TelemetryHistoryCheck, ReusedPointsMatchThePointsDecodedWhole) {
  const std::string text = R"({"data":[
      {"metrics":{"a":1,"b":2,"c":3,"d":4,"e":5},"time":"2026-09-08T08:01:10Z"},
      {"metrics":{"b":7}},
      {"metrics":null,"time":"2026-09-08T08:01:11Z"},
      {"time":"2026-09-08T08:01:12Z"},
      {"metrics":{"z":1,"a":2}},
      {"metrics":{"x":1},"metrics":{"y":2}},
      {"metrics":{"y":2},"metrics":null},
      null,
      {"metrics":{}}]})";
  auto whole = codec::FromJSONText<GetDeviceTelemetryHistoryResponse>(text);
  ASSERT_TRUE(whole.has_value() && whole->Data);
  std::vector<std::string> read;
  codec::ListSink<TelemetryPoint> points;
  points.start = [] {};
  points.each = [&](const TelemetryPoint& p) { read.push_back(*codec::ToJSONText(p)); };
  ASSERT_TRUE((codec::FromJSONTextEach<&GetDeviceTelemetryHistoryResponse::Data,
                                       GetDeviceTelemetryHistoryResponse>(text, points)));
  ASSERT_EQ(read.size(), whole->Data->size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], *codec::ToJSONText(whole->Data->at(i))) << "point " << i;
  }
}

}  // namespace
}  // namespace tarn::api::device_management
