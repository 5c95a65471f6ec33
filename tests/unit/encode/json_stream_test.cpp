#include "encode/json_stream.h"

#include <gtest/gtest.h>

#include <cmath>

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
