// The fast scanner against nlohmann's SAX parser: on every text both must agree on whether it is
// well-formed, and on well-formed text give the same events.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "api/codec/scan.h"

namespace tarn::api::codec {
namespace {

// Writes every event as one line.
class Recorder {
 public:
  using Json = nlohmann::json;

  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  bool number_integer(Json::number_integer_t v) { return add("int " + std::to_string(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add("uint " + std::to_string(v)); }
  bool number_float(Json::number_float_t v, const std::string&) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "float %a", v);
    return add(buf);
  }
  bool string(std::string& v) { return add("string " + v); }
  bool binary(Json::binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool key(std::string& v) { return add("key " + v); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed = true;
    return false;
  }

  std::string events;
  bool failed = false;

 private:
  bool add(std::string line) {
    events += line;
    events += '\n';
    return true;
  }
};

// Checks that the scanner and nlohmann agree on text.
void expectAgreement(const std::string& text) {
  Recorder fast, reference;
  ScanOutcome outcome = ScanJSON(text, fast);
  bool accepted = nlohmann::json::sax_parse(text, &reference) && !reference.failed;
  ASSERT_NE(outcome, ScanOutcome::kStopped) << text;
  ASSERT_EQ(outcome == ScanOutcome::kDone, accepted) << testing::PrintToString(text);
  if (accepted) {
    EXPECT_EQ(fast.events, reference.events) << testing::PrintToString(text);
  }
}

TEST(JSONScan, AgreesWithNlohmannOnEdgeCases) {
  const std::vector<std::string> texts = {
      // Values and whitespace.
      "null", " true ", "false", "\t\r\n[ ]\n", "{}", "[[],{}]", R"({"a":{"b":[1,{"c":null}]}})",
      R"({"k":1,"k":2})", "", " ", "[1,]", "[,1]", R"({"a":1,})", R"({"a" 1})", R"({1:2})", "[1 2]",
      "{\"a\":1}x", "[1]]", "{\"a\":[1}", "tru", "nul", "falsey", "[true false]",
      // Numbers.
      "0", "-0", "01", "-01", "1.", ".5", "1.5", "-1.25e-3", "1E+5", "1e5", "1e", "1e+", "-", "+1",
      "1.0", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
      "-9223372036854775809", "18446744073709551615", "18446744073709551616", "1e400", "-1e400",
      "1e-400", "4.9e-324", "2.2250738585072011e-308", "123456789012345678901234567890", "0.1e1",
      "[0,-0,0.0,-0.0]", "1.7976931348623157e308", "1.7976931348623159e308",
      // Strings and escapes.
      R"("")", R"("plain")", R"("\"\\\/\b\f\n\r\t")", R"("\u0041\u00e9\u20ac")", R"("\u0000")",
      R"("\ud83d\ude00")", R"("\ud83d")", R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ude00")",
      R"("\u12")", R"("\u12g4")", R"("\x")", "\"a\nb\"", "\"a\x01\"", "\"a\x7f\"", "\"unclosed",
      "\"\\", R"("\uDBFF\uDFFF")", R"("\uD800\uDC00")",
      // UTF-8 inside strings.
      "\"\xc3\xa9\"", "\"\xe2\x82\xac\"", "\"\xf0\x9f\x98\x80\"", "\"\xc0\xaf\"", "\"\xc1\xbf\"",
      "\"\xc2\"", "\"\xe0\x80\xaf\"", "\"\xe0\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xed\xa0\x80\"",
      "\"\xef\xbf\xbf\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf0\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"",
      "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\xff\"", "\"\x80\"", "\"\xe2\x82\"",
      "\xc3\xa9", "[\"\xe2\x82\xac\", 1]",
      // Byte order marks and stray bytes.
      "\xef\xbb\xbf{}", "\xef\xbb{}", "\xef{}", " \xef\xbb\xbf{}", std::string("[1]\0", 4),
      std::string("[1] \0junk", 9), std::string("[1,\0]", 5), std::string("\0", 1)};
  for (const auto& text : texts) expectAgreement(text);
}

TEST(JSONScan, AgreesWithNlohmannOnDeepNesting) {
  std::string deep(100000, '[');
  expectAgreement(deep + std::string(100000, ']'));
  expectAgreement(deep + std::string(99999, ']'));
  expectAgreement(deep + "1" + std::string(100000, ']') + "]");
}

// Random texts: well-formed documents, then each with one byte changed, removed or added.
TEST(JSONScan, AgreesWithNlohmannOnRandomTexts) {
  std::mt19937 rng(16);
  const std::vector<std::string> pieces = {"0",
                                           "-12",
                                           "3.5e-2",
                                           "1e309",
                                           "18446744073709551616",
                                           "true",
                                           "false",
                                           "null",
                                           R"("")",
                                           R"("a\"b")",
                                           R"("\u00e9")",
                                           R"("\ud83d\ude00")",
                                           "\"\xc3\xa9\"",
                                           "\"x<&>\"",
                                           "\"\xe2\x82\xac\""};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    int pick = static_cast<int>(rng() % (depth > 4 ? 1 : 3));
    if (pick == 0) return pieces[rng() % pieces.size()];
    std::string out(1, pick == 1 ? '[' : '{');
    int count = static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += rng() % 2 ? "," : " , ";
      if (pick == 2) out += R"("k)" + std::to_string(rng() % 3) + R"(": )";
      out += value(depth + 1);
    }
    return out + (pick == 1 ? ']' : '}');
  };
  std::string bytes = "{}[],:\"\\ue01-+.tfn \t\n\x80\xc3\xa9\xff";
  bytes.push_back('\0');
  for (int i = 0; i < 4000; ++i) {
    std::string text = value(0);
    expectAgreement(text);
    size_t at = rng() % (text.size() + 1);
    switch (rng() % 3) {
      case 0:
        if (at < text.size()) text[at] = bytes[rng() % bytes.size()];
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        text.insert(at, 1, bytes[rng() % bytes.size()]);
    }
    expectAgreement(text);
  }
}

// Strings of every length up to past two 16-byte blocks with one byte that ends the plain run at
// every position (an escape, a control byte, UTF-8, a bad byte, or none), as keys and values, at
// several distances from the end of the text: every path of the search for the run's end.
TEST(JSONScan, AgreesWithNlohmannOnStringsOfEveryLength) {
  const std::vector<std::string> stops = {"\\\"", "\\n",  "\x01", "\x1f", "\xc3\xa9",
                                          "\x80", "\x7f", " ",    "\""};
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (const auto& stop : stops) {
        std::string text = std::string(at, 'a') + stop + std::string(length - at, 'b');
        for (size_t tail : {0, 7, 17}) {
          expectAgreement("[\"" + text + "\"" + std::string(tail, ' ') + "]");
          expectAgreement("{\"" + text + "\":1" + std::string(tail, ' ') + "}");
        }
      }
    }
  }
}

// One array of strings whose lengths go up and down, as its reused text buffer sees them: each
// string must be its own text, whatever the buffer held or could hold before.
TEST(JSONScan, StringsReadIntoAReusedBufferAreTheirOwnText) {
  std::string text = "[";
  for (size_t length : {0, 3, 15, 16, 17, 40, 2, 100, 31, 0, 64, 65, 1}) {
    if (text.size() > 1) text += ',';
    text += '"';
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    text += '"';
  }
  expectAgreement(text + "]");
}

}  // namespace
}  // namespace tarn::api::codec
