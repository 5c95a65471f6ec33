// The cheap check of a history answer against the full decode: whatever it accepts the full
// decode accepts, with the same lists, and the faults it leaves to the full decode keep their
// messages through the parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/device_management/history_check.h"
#include "api/device_management/response_parsers.h"
#include "encode/json_stream.h"
#include "tests/support/fake_transport.h"

namespace tarn::api::device_management {
namespace {

// kDecodes means QuickCheckTelemetryHistory returns a value. kUnsure means it returns none and
// leaves the verdict to the full decode; the check is never expected to reject on its own.
enum class Quick { kDecodes, kUnsure };

// quick is the cheap check's expected answer and decodes is the full decode's. The table has no
// row with kDecodes and decodes false, and the loop asserts that pairing never happens.
struct CheckCase {
  const char* name;
  std::string text;
  Quick quick;
  bool decodes;  // the full decode's verdict
};

// The reference outcome. error is set only when ok is false. lists counts the times the sink's
// start ran, once for each data list met, so duplicated lists count more than once. present is
// copied from the sink.
struct FullDecode {
  bool ok = false;
  std::string error;
  size_t lists = 0;
  bool present = false;
};

// Streams the answer through FromJSONTextEach into the Data member's sink, counting list starts
// and throwing the points away. The cheap check is measured against this outcome.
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

// Balanced nested arrays; nested(2) is "[[]]". With the outer object, nested(511) reaches 512
// levels and is accepted, while nested(512) is rejected. Inside a point, the object, the data list
// and the point add three levels to 510, giving 513.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each row is checked three ways: full decode against the table, cheap check against the table and
// the full decode, then the parser with the check in front against the full decode.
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
      // Faults in lists otherwise in the form written back, where the check takes its short cuts.
      {"hour 24 on the date before",
       R"({"data":[)" + point + "," + R"({"metrics":{"a":1},"time":"2026-09-08T24:01:10Z"}]})",
       Quick::kUnsure, false},
      {"second 60 on the date before",
       R"({"data":[)" + point + "," + R"({"metrics":{"a":1},"time":"2026-09-08T08:01:60Z"}]})",
       Quick::kUnsure, false},
      {"a later date out of range",
       R"({"data":[)" + point + "," + R"({"metrics":{"a":1},"time":"2026-09-31T08:01:10Z"}]})",
       Quick::kUnsure, false},
      {"cut short after a point", R"({"data":[)" + point + ",", Quick::kUnsure, false},
      {"cut short in a metric", R"({"data":[{"metrics":{"a":1)", Quick::kUnsure, false},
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
    // An accepting check must also reproduce the sink's bookkeeping. For example, "duplicated
    // data, two lists" gives lists 2, and "no data" gives present false.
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
    auto parsed = ParseGetDeviceTelemetryHistoryHTTPResponseEach(
        testsupport::MakeResponse(200, "application/json", c.text), points);
    ASSERT_EQ(parsed.has_value(), full.ok);
    if (!parsed) {
      EXPECT_EQ(parsed.error().message(), full.error);
      continue;
    }
    EXPECT_EQ(lists, full.lists);
    EXPECT_EQ(points.present, full.present);
    // The body is kept as the exact text, and JSON200 is set even though the points went to the
    // sink.
    EXPECT_EQ(parsed->Body, c.text);
    EXPECT_TRUE(parsed->JSON200.has_value());
  }
}

// A list the check finds canonical is copied into the document instead of decoded again: the
// copy must be exactly the text of its points decoded and written. Every other form of a list
// that decodes is left to the decode.
TEST(TelemetryHistoryCheck, CanonicalListsAreWrittenAsTheirPointsAre) {
  // Builds a point in the form the tests treat as written back: metrics before time, no white
  // space, and the given metrics text placed verbatim.
  auto at = [](const char* time, const std::string& metrics = R"("rpm":1200,"temp":41.5)") {
    return R"({"metrics":{)" + metrics + R"(},"time":")" + time + R"("})";
  };
  const std::string point = at("2026-09-08T08:01:10Z");
  const std::string list = "[" + point + "," + at("2026-09-08T08:01:11Z") + "]";
  struct Case {
    const char* name;
    std::string text;
    bool canonical;
  };
  // Canonical here requires all of the following. The last data list is a non-null list with no
  // white space. Each point has metrics, then time, and nothing else. Metric names are non-empty
  // lists of plain ASCII that the writer does not escape, strictly increasing by byte within each
  // point, with no escapes. Numbers are in forms like -0.5, 0, 8388607 or 0.001, but not 1.50,
  // 1e3, -0, 1.234567 or 12345678. Times are whole seconds in UTC with an upper-case Z.
  const std::vector<Case> cases = {
      {"plain", R"({"data":)" + list + "}", true},
      {"empty", R"({"data":[]})", true},
      {"across midnight and a leap day",
       R"({"data":[)" + at("2024-02-28T23:59:59Z") + "," + at("2024-02-29T00:00:00Z") + "," +
           at("2024-02-29T23:59:59Z") + "," + at("2024-03-01T00:00:00Z") + "]}",
       true},
      {"numbers at the edges of the form",
       R"({"data":[)" +
           at("2026-09-08T08:01:10Z", R"("a":-0.5,"b":0,"c":8388607,"d":0.001,"e":-123456)") + "]}",
       true},
      {"names that sort by byte",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("":1,"A":2,"a":3,"a b":4,"a_":5,"ab":6)") +
           "]}",
       true},
      {"names that change from point to point",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("ab":1,"b":2)") + "," +
           at("2026-09-08T08:01:11Z", R"("a":1,"ab":2,"c":3)") + "," +
           at("2026-09-08T08:01:12Z", R"("ab":1)") + "," +
           at("2026-09-08T08:01:13Z", R"("ab":1,"b":2)") + "]}",
       true},
      {"a later point's names out of order",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1,"b":2)") + "," +
           at("2026-09-08T08:01:11Z", R"("a":1,"A":2)") + "]}",
       false},
      {"a later point's name repeated",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1,"b":2)") + "," +
           at("2026-09-08T08:01:11Z", R"("a":1,"a":2)") + "]}",
       false},
      {"a later point's name escaped",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1,"b":2)") + "," +
           at("2026-09-08T08:01:11Z", R"("a":1,"\u0062":2)") + "]}",
       false},
      {"other members around", R"({"x":{"y":[1]},"data":)" + list + R"(,"z":null})", true},
      {"the last of duplicated lists",
       R"({"data":[{"time":"2026-09-08T08:01:10Z"}],"data":)" + list + "}", true},
      {"an earlier list canonical, the last not",
       R"({"data":)" + list + R"(,"data":[{"time":"2026-09-08T08:01:10Z"}]})", false},
      {"an earlier list canonical, the last null", R"({"data":)" + list + R"(,"data":null})",
       false},
      {"white space", R"({"data":[ )" + point + " ]}", false},
      {"names out of order", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("b":1,"a":2)") + "]}",
       false},
      {"a duplicated name", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1,"a":2)") + "]}",
       false},
      {"time first", R"({"data":[{"time":"2026-09-08T08:01:10Z","metrics":{"a":1}}]})", false},
      {"no metrics", R"({"data":[{"metrics":{},"time":"2026-09-08T08:01:10Z"}]})", false},
      {"null metrics", R"({"data":[{"metrics":null,"time":"2026-09-08T08:01:10Z"}]})", false},
      {"a null metric", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":null)") + "]}", false},
      {"no time", R"({"data":[{"metrics":{"a":1}}]})", false},
      {"another member", R"({"data":[{"metrics":{"a":1},"time":"2026-09-08T08:01:10Z","x":1}]})",
       false},
      {"a null point", R"({"data":[null]})", false},
      {"a trailing zero", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1.50)") + "]}", false},
      {"an exponent", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1e3)") + "]}", false},
      {"minus zero", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":-0)") + "]}", false},
      {"seven digits", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":1.234567)") + "]}",
       false},
      {"a big integer", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a":12345678)") + "]}",
       false},
      {"an escaped name", R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("r\u0070m":1)") + "]}",
       false},
      {"a name the writer escapes",
       R"({"data":[)" + at("2026-09-08T08:01:10Z", R"("a<b":1)") + "]}", false},
      {"a name beyond ASCII", R"({"data":[)" + at("2026-09-08T08:01:10Z", "\"\xC3\xA9\":1") + "]}",
       false},
      {"a fraction of a second", R"({"data":[)" + at("2026-09-08T08:01:10.5Z") + "]}", false},
      {"an offset", R"({"data":[)" + at("2026-09-08T08:01:10+00:00") + "]}", false},
      {"lower case", R"({"data":[)" + at("2026-09-08t08:01:10z") + "]}", false},
  };
  // Every row decodes, so the check must answer, and canonical_size of zero means the list is left
  // to the decode. For canonical rows, the text range at canonical_at, re-laid out by Compact,
  // must equal the decoded points streamed into an array by a stream built with the same
  // arguments. Because of that array, the range includes the brackets, so even [] has a nonzero
  // size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = codec::FromJSONText<GetDeviceTelemetryHistoryResponse>(c.text);
    ASSERT_TRUE(whole.has_value()) << whole.error().message();
    const auto shape = QuickCheckTelemetryHistory(c.text);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->canonical_size != 0, c.canonical);
    if (shape->canonical_size == 0) continue;
    encode::JSONStream decoded(2, 1);
    decoded.BeginArray();
    for (const auto& p : *whole->Data) codec::StreamJSON(decoded, p);
    decoded.EndArray();
    encode::JSONStream copied(2, 1);
    copied.Compact(std::string_view(c.text).substr(shape->canonical_at, shape->canonical_size));
    EXPECT_EQ(*copied.Take(), *decoded.Take());
  }
}

// Points read one by one into one reused record, whose metric map keeps its storage, against
// the points decoded whole: nothing of a point is left over in the next.
TEST(TelemetryHistoryCheck, ReusedPointsMatchThePointsDecodedWhole) {
  // The rows are built to leave stale state behind in a reused record. A point without time
  // follows one with time. A large metric map is followed by smaller ones. Duplicated metrics
  // members resolve to the last one, including a last null. A null point and an empty map come at
  // the end.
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
  // Each point is encoded as soon as the sink sees it, before the reused record is overwritten by
  // the next one.
  points.each = [&](const TelemetryPoint& p) { read.push_back(*codec::ToJSONText(p)); };
  ASSERT_TRUE((codec::FromJSONTextEach<&GetDeviceTelemetryHistoryResponse::Data,
                                       GetDeviceTelemetryHistoryResponse>(text, points)));
  // One callback per point, in order, so the counts must match before the texts are compared one
  // by one.
  ASSERT_EQ(read.size(), whole->Data->size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i], *codec::ToJSONText(whole->Data->at(i))) << "point " << i;
  }
}

}  // namespace
}  // namespace tarn::api::device_management
