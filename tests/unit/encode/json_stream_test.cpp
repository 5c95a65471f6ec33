#include "encode/json_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "encode/json_writer.h"

namespace tarn::encode {
namespace {

using Json = nlohmann::ordered_json;

// Writes a tree value by value, as a record's writer would, so that the text can be compared
// with the tree writer's.
void stream(JSONStream& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      out.BeginObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        out.Key(it.key());
        stream(out, it.value());
      }
      out.EndObject();
      break;
    case Json::value_t::array:
      out.BeginArray();
      for (const auto& item : v) stream(out, item);
      out.EndArray();
      break;
    case Json::value_t::string:
      out.String(v.get_ref<const std::string&>());
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      out.Int(v.get<int64_t>());
      break;
    case Json::value_t::number_float:
      out.Double(v.get<double>());
      break;
    case Json::value_t::boolean:
      out.Bool(v.get<bool>());
      break;
    default:
      out.Null();
  }
}

TEST(JSONStream, WritesTheTextOfTheTreeWriter) {
  const Json documents[] = {
      Json::parse(R"({"z":"a<b>&c","a":[],"m":{},"n":[1,2.5,null,true,-7],
                      "deep":{"x":[{"y":{}},[[]],[{"k":"v"}]]},"e":""})"),
      Json::parse(R"([[], {}, [1], {"a":1}])"),
      Json::array(),
      Json::object(),
      Json("text"),
      Json(1e21),
      // Keys and strings that need escapes, and lines indented by more than 64 blanks.
      Json::parse(R"({"k\"<\u00e9\u2028":"\n\u0001","":"","a":{"\t":[]}})"),
      [] {
        Json deep = Json::array({"leaf", Json::object({{"k", 1}})});
        for (int i = 0; i < 40; ++i) deep = Json::object({{"level", Json::array({deep, i})}});
        return deep;
      }(),
  };
  for (const Json& document : documents) {
    for (int indent : {0, 2, 4}) {
      JSONStream out(indent);
      stream(out, document);
      EXPECT_EQ(*out.Take(), *WriteJSON(document, indent)) << document.dump() << indent;
      // The same values given as a subtree inside a container.
      JSONStream nested(indent);
      nested.BeginObject();
      nested.Key("v");
      nested.Tree(document);
      nested.EndObject();
      EXPECT_EQ(*nested.Take(), *WriteJSON(Json{{"v", document}}, indent)) << indent;
    }
  }
}

TEST(JSONStream, KeepsTheFirstErrorAndIgnoresTheRest) {
  JSONStream out;
  out.BeginArray();
  out.Double(NAN);
  out.Float32(INFINITY);
  out.EndArray();
  auto text = out.Take();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "json: unsupported value: nan");

  JSONStream tree;
  tree.Tree(Json::array({1, INFINITY}));
  EXPECT_EQ(tree.Take().error().message(), "json: unsupported value: inf");
}

}  // namespace
}  // namespace tarn::encode

namespace tarn::encode {
namespace {

// A value written on its own at the depth where it will stand, then put in place with Raw, gives
// the text of writing it there directly; timestamps sharing a date keep their own clocks.
TEST(JSONStream, RawTextWrittenAtItsDepthFitsInPlace) {
  auto value = [](JSONStream& out) {
    out.BeginArray();
    out.Timestamp(Time::FromUnix(1784714400));
    out.Timestamp(Time::FromUnix(1784714401, 500000000));
    out.Timestamp(Time{1784714400 + 86400, 0, 7200});
    out.Timestamp(Time{});
    out.BeginObject();
    out.Key("k");
    out.Int(1);
    out.EndObject();
    out.EndArray();
  };
  for (int indent : {0, 2}) {
    auto document = [&](const std::function<void(JSONStream&)>& data) {
      JSONStream out(indent);
      out.BeginArray();
      out.BeginObject();
      out.Key("data");
      data(out);
      out.EndObject();
      out.EndArray();
      return *out.Take();
    };
    JSONStream part(indent, 2);
    value(part);
    std::string text = *part.Take();
    EXPECT_EQ(document([&](JSONStream& out) { out.Raw(text); }), document(value)) << indent;
  }
  JSONStream times(0);
  value(times);
  EXPECT_EQ(*times.Take(),
            R"(["2026-07-22T10:00:00Z","2026-07-22T10:00:01.5Z","2026-07-23T12:00:00+02:00",)"
            R"("0001-01-01T00:00:00Z",{"k":1}])");
}

// Spilled, a document reaches the sink in pieces as containers close, never much more than a
// chunk held at once, and the pieces and the rest are the text written whole.
TEST(JSONStream, SpilledTextIsTheWholeTextInPieces) {
  auto points = [](JSONStream& out, int from, int to) {
    for (int i = from; i < to; ++i) {
      out.BeginObject();
      out.Key("metrics");
      out.BeginObject();
      out.Key("x");
      out.Float32(static_cast<float>(i) / 4);
      out.EndObject();
      out.Key("time");
      out.Timestamp(Time::FromUnix(1784714400 + i));
      out.EndObject();
    }
  };
  for (int indent : {0, 2}) {
    JSONStream whole(indent);
    whole.BeginArray();
    points(whole, 0, 300);
    whole.EndArray();
    const std::string text = *whole.Take();

    std::ostringstream sink;
    JSONStream spilled(indent);
    spilled.SpillTo(sink, 256);
    spilled.BeginArray();
    points(spilled, 0, 100);
    EXPECT_GT(sink.str().size(), 0u) << indent;
    points(spilled, 100, 300);
    spilled.EndArray();
    std::string rest = *spilled.Take();
    EXPECT_LT(rest.size(), 256u + 200u) << indent;
    EXPECT_TRUE(sink.str() + rest == text) << indent;
  }
}

}  // namespace
}  // namespace tarn::encode

namespace tarn::encode {
namespace {

// Compact text copied into a document lays out as the same value written by the stream, at any
// depth, with either indent, and in pieces when spilled; also across the copy's slices (long
// strings) and for lines longer than the copy of a line break (deep nesting).
TEST(JSONStream, CompactTextIsLaidOutAsTheStreamWritesIt) {
  std::string deep = "1";
  for (int i = 0; i < 24; ++i) deep = (i % 2 ? "[" : "{\"k\":") + deep + (i % 2 ? "]" : "}");
  std::string many = "[";
  for (int i = 0; i < 3000; ++i) {
    many += (i ? "," : "") + std::string(R"({"metrics":{"a,b":1.5,"x:y":)") + std::to_string(i) +
            R"(},"time":"2026-09-08T08:01:10Z"})";
  }
  many += "]";
  const std::vector<std::string> texts = {
      "[]",
      "{}",
      "1",
      R"("a")",
      "null",
      R"([1,[],{},[[]],{"a":{}}])",
      R"({"a":[true,false,null],"b":{"c":"d","e":-0.5}})",
      R"(["]",",",":","{","}","[","x y"])",  // brackets and separators inside strings
      R"({"long":")" + std::string(40000, 's') + R"("})",
      deep,
      many};
  for (const auto& text : texts) {
    const Json value = Json::parse(text);
    for (int indent : {0, 2}) {
      for (int depth : {0, 3}) {
        SCOPED_TRACE(text.substr(0, 60) + " indent " + std::to_string(indent) + " depth " +
                     std::to_string(depth));
        JSONStream want(indent, depth);
        want.BeginArray();
        want.Int(0);
        stream(want, value);
        want.EndArray();
        const std::string expected = *want.Take();

        JSONStream copied(indent, depth);
        copied.BeginArray();
        copied.Int(0);
        copied.Compact(text);
        copied.EndArray();
        EXPECT_EQ(*copied.Take(), expected);

        std::ostringstream sink;
        JSONStream spilled(indent, depth);
        spilled.SpillTo(sink, 1000);
        spilled.BeginArray();
        spilled.Int(0);
        spilled.Compact(text);
        spilled.EndArray();
        EXPECT_EQ(sink.str() + *spilled.Take(), expected);
      }
    }
  }
}

}  // namespace
}  // namespace tarn::encode
