/*
 * Checks the JSON helpers: the text of numbers, indented and compact trees, and quoting of
 * strings.
 */
#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarn::output {
namespace {

// Whole values lose their fraction, 0.000001 stays decimal while 1e-7 uses an exponent, and 1e21
// takes an exponent where 16000000000 does not.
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
  // A float is formatted at its own precision, so 45.3f prints as 45.3 and not as the digits of
  // its widened double value.
  EXPECT_EQ(FormatJSONFloat32(45.3f), "45.3");
}

TEST(JSONWriter, PrettyPrintsInTreeOrderWithHTMLSafeEscapes) {
  nlohmann::ordered_json v;
  v["z"] = "a<b>&c\u2028";
  v["a"] = nlohmann::ordered_json::array();
  v["m"] = nlohmann::ordered_json::object();
  v["n"] = {1, 2.5, nullptr, true};
  // The default indent is two spaces per level, and empty containers stay on one line.
  auto text = WriteJSON(v);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"z\": \"a\\u003cb\\u003e\\u0026c\\u2028\",\n  \"a\": [],\n  \"m\": {},\n"
            "  \"n\": [\n    1,\n    2.5,\n    null,\n    true\n  ]\n}");
  // An indent of 0 gives compact output with no spaces.
  EXPECT_EQ(*WriteJSON(v["n"], 0), "[1,2.5,null,true]");
}

TEST(JSONWriter, RejectsNonFiniteAndRepairsInvalidUTF8) {
  EXPECT_FALSE(WriteJSON(nlohmann::json(NAN)));
  // The invalid byte 0xff becomes U+FFFD and the control byte 0x01 is escaped.
  EXPECT_EQ(QuoteJSONString(std::string("a\xff") + "\x01"), "\"a\\ufffd\\u0001\"");
}

}  // namespace
}  // namespace tarn::output
