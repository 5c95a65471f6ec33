/*
 * Tests parseLiteral, which turns the text of a --set value into the first JSON type that accepts
 * it: boolean, then 64-bit integer, then double, else the text itself. It also tests
 * ParseSetItems, which splits key=value items into one JSON object and fails on an item with no
 * key.
 */
#include "cmd/device/shared/literal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarn::cmd::device {
namespace {

using nlohmann::json;

// Only the listed spellings of true and false count, so mixed case such as tRUE stays text. One
// leading sign is allowed and leading zeros are dropped. A value just past INT64_MAX falls through
// to a double, while one past the double range stays text.
TEST(ParseLiteralTest, FirstAcceptingRuleWins) {
  const std::pair<const char*, json> cases[] = {
      // Booleans come first, so 1 and 0 are never numbers.
      {"1", true},
      {"0", false},
      {"t", true},
      {"T", true},
      {"TRUE", true},
      {"true", true},
      {"True", true},
      {"f", false},
      {"FALSE", false},
      {"False", false},
      {"tRUE", "tRUE"},
      {"yes", "yes"},
      // Signed 64-bit integers, with an optional sign.
      {"40", 40},
      {"+5", 5},
      {"-5", -5},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"++5", "++5"},
      {"+-5", "+-5"},
      {"1_000", "1_000"},
      // Beyond the integer range, or with a fraction or exponent: doubles.
      {"9223372036854775808", 9223372036854775808.0},
      {"99999999999999999999", 1e20},
      {"40.5", 40.5},
      {"-0.5", -0.5},
      {"1e3", 1000.0},
      {".5", 0.5},
      {"1E-2", 0.01},
      {"1e400", "1e400"},  // out of range for a double
      {"40%", "40%"},
      {" 40", " 40"},
      {"0x10", "0x10"},
      // Anything else is the text itself.
      {"manual", "manual"},
      {"", ""},
      {"b=c", "b=c"},
  };
  for (const auto& [text, want] : cases) {
    json got = parseLiteral(text);
    EXPECT_EQ(got, want) << text;
    // nlohmann::json compares 40 and 40.0 as equal, so the type is checked too, to tell an integer
    // from a double.
    EXPECT_EQ(got.type(), want.type()) << text;
  }
}

// inf, infinity and nan match in any case and with a sign, but only as whole words: "infin" and
// "nano" stay text.
TEST(ParseLiteralTest, InfinityAndNaNInAnyCase) {
  const std::pair<const char*, double> infinities[] = {
      {"inf", HUGE_VAL},   {"Inf", HUGE_VAL},      {"+INF", HUGE_VAL},
      {"-inf", -HUGE_VAL}, {"infinity", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
  };
  for (const auto& [text, want] : infinities) {
    json got = parseLiteral(text);
    // ASSERT stops before get<double> is called on a value that is not a number.
    ASSERT_TRUE(got.is_number_float()) << text;
    EXPECT_EQ(got.get<double>(), want) << text;
  }
  for (const char* text : {"NaN", "nan", "NAN"}) {
    json got = parseLiteral(text);
    ASSERT_TRUE(got.is_number_float()) << text;
    // NaN never equals itself, so it is checked with isnan.
    EXPECT_TRUE(std::isnan(got.get<double>())) << text;
  }
  EXPECT_EQ(parseLiteral("infin"), "infin");
  EXPECT_EQ(parseLiteral("nano"), "nano");
}

// Each item splits at its first '=', so "a=b=c" keeps "b=c". A dotted key stays one flat key, an
// empty value is the empty string, and the later percent overwrites the earlier. "1" becomes true
// by the boolean rule.
TEST(ParseSetItemsTest, ItemsBecomeOneObject) {
  auto object = ParseSetItems(
      {"mode=manual", "percent=40", "a=b=c", "curves.hdd=1", "note=", "percent=41.5"});
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(*object, json::parse(R"({"mode": "manual", "percent": 41.5, "a": "b=c",
                                     "curves.hdd": true, "note": ""})"));
  EXPECT_EQ(ParseSetItems({}).value(), json::object());
}

// An item with no '=', or with nothing before it, fails the whole call, even after a valid item.
// The message quotes the item with its inner quotes escaped.
TEST(ParseSetItemsTest, ItemsWithoutKey) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"x"}, R"(invalid --set "x" (expected key=value))"},
      {{"=x"}, R"(invalid --set "=x" (expected key=value))"},
      {{"mode=auto", ""}, R"(invalid --set "" (expected key=value))"},
      {{"say \"hi\""}, R"(invalid --set "say \"hi\"" (expected key=value))"},
  };
  for (const auto& [items, want] : cases) {
    auto object = ParseSetItems(items);
    ASSERT_FALSE(object) << want;
    EXPECT_EQ(object.error().message(), want);
  }
}

}  // namespace
}  // namespace tarn::cmd::device
