// Number texts taken as written back unchanged must be exactly what the float32 writer writes
// for the float the codec reads from them; the rest must be refused.

#include "encode/float32_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "encode/json_writer.h"

namespace tarn::encode {
namespace {

// The float a float32 member holds after reading text (as the codec reads it: a double first).
std::string writtenBack(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return FormatJSONFloat32(static_cast<float>(value));
}

size_t canonicalLength(const std::string& text) {
  return CanonicalFloat32Length(text.data(), text.data() + text.size());
}

TEST(CanonicalFloat32, TakenTextsAreWrittenBackUnchanged) {
  std::vector<std::string> texts;
  for (int i = 0; i < 100000; ++i) texts.push_back(std::to_string(i));
  // Every decimal of one to six digits with every placement of the point, in a sample.
  std::mt19937 random(7);
  for (int i = 0; i < 400000; ++i) {
    int digits = 1 + static_cast<int>(random() % 7);  // seven digits too, mostly refused
    std::string d;
    for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + random() % 10);
    auto point = static_cast<size_t>(random() % (d.size() + 3));
    std::string text = point >= d.size() ? "0." + std::string(point - d.size(), '0') + d
                                         : d.substr(0, point) + "." + d.substr(point);
    if (text.front() == '.') text = "0" + text;
    texts.push_back(random() % 2 ? "-" + text : text);
  }
  for (int i = 0; i < 100000; ++i) texts.push_back(std::to_string(8388607 - i));
  size_t taken = 0;
  for (const auto& text : texts) {
    if (canonicalLength(text) == 0) continue;
    ++taken;
    ASSERT_EQ(canonicalLength(text), text.size()) << text;
    ASSERT_EQ(writtenBack(text), text) << text;
  }
  EXPECT_GT(taken, texts.size() / 3);  // the check is not empty
}

TEST(CanonicalFloat32, OtherFormsAreRefused) {
  for (const char* text :
       {"-0",       "00",        "01",       "1.0",       "1.50",     "1e3",    "1E3",    "1.5e1",
        "+1",       ".5",        "1.",       "-",         "",         "0.0001", "0.0009", "8388608",
        "16777216", "1234567.5", "1.234567", "0.1234567", "123456.7", "x",      "1-2"}) {
    EXPECT_EQ(canonicalLength(text), 0u) << text;
  }
  // The length stops at the number's end.
  for (const char* text : {"41.5,", "41.5}", "41.5]", "7 "}) {
    std::string t = text;
    EXPECT_EQ(canonicalLength(t), t.size() - 1) << text;
  }
}

}  // namespace
}  // namespace tarn::encode
