#include "encode/yaml_scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tarn::encode {
namespace {

TEST(YAMLPlainScalar, ResolvesAsTheCoreSchema) {
  struct Case {
    std::string text;
    std::string value;  // the resolved value as nlohmann dumps it; "nan" for not-a-number
  } cases[] = {
      // Booleans: three spellings each; the YAML 1.1 words stay text.
      {"true", "true"},
      {"True", "true"},
      {"TRUE", "true"},
      {"false", "false"},
      {"False", "false"},
      {"FALSE", "false"},
      {"tRue", "\"tRue\""},
      {"yes", "\"yes\""},
      {"off", "\"off\""},
      // Null is the parser's to tell; here it is text.
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"", "\"\""},
      // Integers.
      {"40", "40"},
      {"+12", "12"},
      {"-3", "-3"},
      {"017", "17"},
      {"0o17", "15"},
      {"0x1F", "31"},
      {"0xff", "255"},
      {"0X1F", "\"0X1F\""},
      {"0o8", "\"0o8\""},
      {"0o", "\"0o\""},
      {"-0o7", "\"-0o7\""},
      {"1_000", "\"1_000\""},
      {"1:30", "\"1:30\""},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      // Beyond 64 bits: a decimal becomes the nearest double, other bases stay text.
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"0x10000000000000000", "\"0x10000000000000000\""},
      // Floating-point numbers.
      {"40.0", "40.0"},
      {"1e+06", "1000000.0"},
      {"1E3", "1000.0"},
      {".5", "0.5"},
      {"5.", "5.0"},
      {"-1.5e-3", "-0.0015"},
      {"+2.5", "2.5"},
      {"1e", "\"1e\""},
      {".", "\".\""},
      {"+", "\"+\""},
      {".e5", "\".e5\""},
      {"1e400", "inf"},
      {"-1e400", "-inf"},
      {".inf", "inf"},
      {"+.Inf", "inf"},
      {"-.INF", "-inf"},
      {".iNf", "\".iNf\""},
      {".nan", "nan"},
      {".NaN", "nan"},
      {"-.nan", "\"-.nan\""},
      // Everything else is text.
      {"2026-01-01", "\"2026-01-01\""},
      {"fan", "\"fan\""},
  };
  for (const auto& c : cases) {
    nlohmann::json value = PlainScalarValue(c.text);
    std::string got;
    if (value.is_number_float() && std::isnan(value.get<double>())) {
      got = "nan";
    } else if (value.is_number_float() && std::isinf(value.get<double>())) {
      got = value.get<double>() > 0 ? "inf" : "-inf";
    } else {
      got = value.dump();
    }
    EXPECT_EQ(got, c.value) << c.text;
  }
}

// The writer quotes every text that the reader would take for something else, so a document
// written by EmitYAML reads back as the same tree. Checked over every short text made of the
// characters that numbers, booleans and their look-alikes are made of.
TEST(YAMLPlainScalar, EveryTextReadAsAnotherTypeIsQuotedByTheWriter) {
  const std::string alphabet = "019+-._eEoxXIinfNaTtrRuUl";
  std::string text;
  size_t checked = 0;
  auto visit = [&](auto& self, size_t length) -> void {
    if (text.size() == length) {
      ++checked;
      if (!PlainScalarValue(text).is_string()) {
        EXPECT_TRUE(NeedsQuotes(text)) << text;
        EXPECT_TRUE(NeedsQuotes(text, true)) << text;
      }
      return;
    }
    for (char c : alphabet) {
      text.push_back(c);
      self(self, length);
      text.pop_back();
    }
  };
  for (size_t length = 1; length <= 4; ++length) visit(visit, length);
  EXPECT_GT(checked, size_t{400000});
  // Longer forms the sweep cannot reach.
  for (const char* longer : {"TRUE", "FALSE", "False", "-1.5e-3", "18446744073709551616", "0o17",
                             "0x1F", "+.INF", ".NaN"}) {
    EXPECT_FALSE(PlainScalarValue(longer).is_string()) << longer;
    EXPECT_TRUE(NeedsQuotes(longer)) << longer;
  }
}

}  // namespace
}  // namespace tarn::encode
