#include "encode/json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarn::encode {
namespace {

TEST(JSONWriter, NumbersUseShortestFormWithConventionalExponentRange) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{40.0, "40"},
               {0.1, "0.1"},
               {16000000000.0, "16000000000"},
               {0.000001, "0.000001"},
               {1e21, "1e+21"},
               {1e-7, "1e-7"},
               {-2.5, "-2.5"},
               {123456789.125, "123456789.125"}};
  for (const auto& c : cases) EXPECT_EQ(FormatJSONDouble(c.in), c.out) << c.in;
  EXPECT_EQ(FormatJSONFloat32(45.3f), "45.3");
}

TEST(JSONWriter, PrettyPrintsInTreeOrderWithHTMLSafeEscapes) {
  nlohmann::ordered_json v;
  v["z"] = "a<b>&c\u2028";
  v["a"] = nlohmann::ordered_json::array();
  v["m"] = nlohmann::ordered_json::object();
  v["n"] = {1, 2.5, nullptr, true};
  auto text = WriteJSON(v);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"z\": \"a\\u003cb\\u003e\\u0026c\\u2028\",\n  \"a\": [],\n  \"m\": {},\n"
            "  \"n\": [\n    1,\n    2.5,\n    null,\n    true\n  ]\n}");
  EXPECT_EQ(*WriteJSON(v["n"], 0), "[1,2.5,null,true]");
}

TEST(JSONWriter, RejectsNonFiniteAndRepairsInvalidUTF8) {
  EXPECT_FALSE(WriteJSON(nlohmann::json(NAN)));
  EXPECT_EQ(QuoteJSONString(std::string("a\xff") + "\x01"), "\"a\\ufffd\\u0001\"");
}

// What the wire model writes for a float32 through a tree: the double read back from the
// float's shortest text, laid out as any double.
std::string treeFloat32(float value) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  double shortest = 0;
  std::from_chars(buf, end, shortest);
  return FormatJSONDouble(shortest);
}

TEST(JSONWriter, Float32IsWrittenAsTheDoubleOfItsShortestText) {
  std::vector<float> values = {
      0.0f,          -0.0f,    45.3f,           0.1f,        1.0f, 16777217.0f, 1e-7f, -2.5f,
      3.4028235e38f, 1.4e-45f, 1.17549435e-38f, 123456.789f, 1e20f};
  // Around the layout's thresholds, where the float and the double read from its text can fall
  // on different sides.
  for (float edge : {1e-6f, 1e21f, 1e-5f, 1e20f}) {
    float below = edge, above = edge;
    for (int i = 0; i < 64; ++i) {
      values.push_back(below = std::nextafter(below, 0.0f));
      values.push_back(above = std::nextafter(above, INFINITY));
    }
    values.push_back(edge);
  }
  // A sweep over every exponent and a spread of mantissas, both signs.
  for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 65521) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(bits));
    if (std::isfinite(f)) values.push_back(f);
  }
  // Denser where readings usually fall (from 0.001 to 2^23), which has a path of its own.
  for (uint32_t bits = std::bit_cast<uint32_t>(0.0009f); bits < std::bit_cast<uint32_t>(0x1p24f);
       bits += 997) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(-std::bit_cast<float>(bits));
  }
  for (float f : {43.8f, 0.5f, 0.001f, 1024.0f, 1024.5f, 8388607.5f, 0.3f, 99.99f}) {
    values.push_back(f);
    values.push_back(std::nextafter(f, 0.0f));
    values.push_back(std::nextafter(f, INFINITY));
  }
  for (float f : values) ASSERT_EQ(FormatJSONFloat32(f), treeFloat32(f)) << treeFloat32(f);
}

}  // namespace
}  // namespace tarn::encode
