#include "core/strings.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Table widths count code points; a byte that starts no valid sequence counts as one.
TEST(CodePointCount, CountsCharactersNotBytes) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"fan-8086:1001-i2c0-20", 21},
      {"\xc3\xbc"
       "ber",
       4},  // ü, two bytes
      {"\xe2\x82\xac"
       "5",
       2},                      // €, three bytes
      {"\xf0\x9f\x8c\x80", 1},  // four bytes
      {"a\xff"
       "b",
       3},               // a byte no sequence starts with
      {"\xc3", 1},       // a sequence cut short
      {"x\xe2\x82", 3},  // cut short after a plain byte
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(CodePointCount(text), want) << text;
}

}  // namespace
}  // namespace tarn
