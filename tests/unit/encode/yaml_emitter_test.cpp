/*
 * Checks that EmitYAML writes a JSON tree as YAML that yaml-cpp reads back as the same values. It
 * quotes exactly the texts that would otherwise change type or meaning, and writes plain
 * timestamps only where asked. Keys are ordered naturally unless sorting is turned off, multi-line
 * texts use block scalars, and invalid UTF-8 is refused. Number layout comes from
 * FormatYAMLDouble, and NaturalLess is tested directly next to the key order it produces.
 */
#include "encode/yaml_emitter.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>

#include "encode/natural_less.h"
#include "encode/yaml_scalar.h"

namespace tarn::encode {
namespace {

using Json = nlohmann::ordered_json;

// On failure the error message is recorded as a test failure and an empty string is returned, so
// the caller's comparison fails too instead of dereferencing an empty result.
std::string emit(const Json& tree, YAMLOptions options = {}) {
  auto text = EmitYAML(tree, options);
  EXPECT_TRUE(text) << (text ? "" : text.error().message());
  return text ? *text : "";
}

// Each case is a one-key mapping, so the expected output is always "k: " plus the scalar. The
// cases cover YAML 1.1 words such as yes/No/ON/y, numbers in every base, dates and times,
// indicator characters, leading or trailing blanks, and control or line-separator characters
// written as escapes.
TEST(YAMLEmitter, QuotesTextsThatWouldReadBackAsAnotherTypeOrDifferently) {
  struct Case {
    std::string in;
    std::string out;  // the value as written after "k: "
  } cases[] = {
      // Texts that read back as other types.
      {"true", "\"true\""},
      {"False", "\"False\""},
      {"yes", "\"yes\""},
      {"No", "\"No\""},
      {"ON", "\"ON\""},
      {"off", "\"off\""},
      {"y", "\"y\""},
      {"N", "\"N\""},
      {"YeS", "\"YeS\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"", "\"\""},
      {"42", "\"42\""},
      {"-7", "\"-7\""},
      {"0x1F", "\"0x1F\""},
      {"0o17", "\"0o17\""},
      {"0755", "\"0755\""},
      {"0b101", "\"0b101\""},
      {"1_000", "\"1_000\""},
      {"1e3", "\"1e3\""},
      {"1.5", "\"1.5\""},
      {".5", "\".5\""},
      {"1.", "\"1.\""},
      {"-.inf", "\"-.inf\""},
      {".NaN", "\".NaN\""},
      {"12:30", "\"12:30\""},
      {"2026-07-22T10:00:00Z", "\"2026-07-22T10:00:00Z\""},
      {"2026-07-22", "\"2026-07-22\""},
      {"2026-7-2 10:00:00", "\"2026-7-2 10:00:00\""},
      // Texts that cannot be plain scalars.
      {"a: b", "\"a: b\""},
      {"a #b", "\"a #b\""},
      {"#x", "\"#x\""},
      {"- x", "\"- x\""},
      {"-", "\"-\""},
      {"*x", "\"*x\""},
      {"&x", "\"&x\""},
      {"!x", "\"!x\""},
      {"|x", "\"|x\""},
      {">x", "\">x\""},
      {"%x", "\"%x\""},
      {"@x", "\"@x\""},
      {"`x", "\"`x\""},
      {"'x", "\"'x\""},
      {"\"x", "\"\\\"x\""},
      {"[x", "\"[x\""},
      {"{x", "\"{x\""},
      {"?x", "\"?x\""},
      {":x", "\":x\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"end:", "\"end:\""},
      {"---", "\"---\""},
      {"...", "\"...\""},
      {"tab\tx", "\"tab\\tx\""},
      {"bell\x07", "\"bell\\x07\""},
      {"back\\slash: x", "\"back\\\\slash: x\""},
      {"nel\xc2\x85", "\"nel\\u0085\""},
      {"ls\xe2\x80\xa8", "\"ls\\u2028\""},
      // Plain texts.
      {"fan-1", "fan-1"},
      {"a<b", "a<b"},
      {"1.2.3", "1.2.3"},
      {"hello world", "hello world"},
      {"-x", "-x"},
      {"a:b", "a:b"},
      {"a#b", "a#b"},
      {"x, y [z]", "x, y [z]"},
      {"ünïcode ✓", "ünïcode ✓"},
      {"2026-07-22abc", "2026-07-22abc"},
      {"0x", "0x"},
      {"nullable", "nullable"},
      {"e5", "e5"},
      {"1.2e", "1.2e"},
  };
  // Three checks per case: the exact text, that yaml-cpp reads back the original string, and that
  // the scalar is plain exactly when the expected output is the input unchanged.
  for (const auto& c : cases) {
    Json tree = {{"k", c.in}};
    std::string doc = emit(tree);
    EXPECT_EQ(doc, "k: " + c.out + "\n") << c.in;
    YAML::Node back = YAML::Load(doc);
    EXPECT_EQ(back["k"].as<std::string>(), c.in) << doc;
    // yaml-cpp marks a plain scalar's tag "?" (type left to resolution), a quoted one "!".
    EXPECT_EQ(back["k"].Tag() == "?", c.out == c.in) << doc;
  }
}

// A timestamp under the key named by plain_timestamps_under is written plain, while "true" under
// another key is still quoted.
TEST(YAMLEmitter, TimestampsArePlainOnlyWhenAsked) {
  Json tree = {{"at", "2026-09-08T08:01:10Z"}, {"other", "true"}};
  EXPECT_EQ(emit(tree, {.indent = 4, .sort_keys = false, .plain_timestamps_under = "at"}),
            "at: 2026-09-08T08:01:10Z\nother: \"true\"\n");
}

// The option applies only to a value under that key, here even inside a nested mapping. The same
// date stays quoted when it is itself a key, a sequence item, or the value of another key.
TEST(YAMLEmitter, TimestampsStayQuotedAsKeysAndUnderOtherKeys) {
  Json tree = {{"current", "2026-12-15"},
               {"2026-12-15", {{"at", "2026-12-15"}, {"name", "2026-09-08T08:01:10Z"}}},
               {"list", {"2026-12-15"}}};
  EXPECT_EQ(emit(tree, {.indent = 4, .sort_keys = false, .plain_timestamps_under = "at"}),
            "current: \"2026-12-15\"\n"
            "\"2026-12-15\":\n"
            "    at: 2026-12-15\n"
            "    name: \"2026-09-08T08:01:10Z\"\n"
            "list:\n"
            "    - \"2026-12-15\"\n");
}

TEST(YAMLEmitter, NumbersUseShortestFormWithExponentOutsideMinus4To5) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.5, "0.5"},
      {42, "42"},
      {0, "0"},
      {-2.5, "-2.5"},
      {999999, "999999"},
      {123456.5, "123456.5"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {16000000000, "1.6e+10"},
      {0.0001, "0.0001"},
      {0.00005, "5e-05"},
      {1e100, "1e+100"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1e-7, "-1e-07"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatYAMLDouble(c.in), c.out) << c.in;
  // Integers in the tree, up to the largest uint64, are written as integer text rather than
  // through the double layout.
  EXPECT_EQ(emit(Json{{"f", 1.5}, {"i", 1234567}, {"u", 18446744073709551615ull}}),
            "f: 1.5\ni: 1234567\nu: 18446744073709551615\n");
}

// Runs of digits compare by value, so "x9y" comes before "x10". When the values are equal, as with
// "fan02" and "fan2", the run with more leading zeros comes first.
TEST(YAMLEmitter, SortsKeysWithDigitRunsByValueOrKeepsTreeOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {{"fan2", "fan10", true},
               {"fan10", "fan2", false},
               {"fan02", "fan2", true},
               {"fan2", "fan02", false},
               {"a", "b", true},
               {"ab", "a", false},
               {"a", "ab", true},
               {"created_at", "state", true},
               {"x9y", "x10", true},
               {"id", "id", false},
               {"disk1p2", "disk1p10", true}};
  for (const auto& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " " << c.b;

  // "Zed" sorts ahead of "created_at" because uppercase letters come before lowercase in this
  // order.
  Json tree = {{"state", 1}, {"fan10", 2}, {"fan2", 3}, {"created_at", 4}, {"Zed", 5}};
  EXPECT_EQ(emit(tree), "Zed: 5\ncreated_at: 4\nfan2: 3\nfan10: 2\nstate: 1\n");
  EXPECT_EQ(emit(tree, {.sort_keys = false}),
            "state: 1\nfan10: 2\nfan2: 3\ncreated_at: 4\nZed: 5\n");
}

// Empty containers stay inline as [] and {}. A mapping in a sequence starts on the dash's line,
// and a nested sequence gives "- - 1". The key "on" is quoted yet sorted by its unquoted text, and
// null is written as null.
TEST(YAMLEmitter, NestsMappingsAndSequencesWithEmptyContainersInline) {
  Json tree = {{"name", "x"},
               {"tags", {"a", "b"}},
               {"empty_list", Json::array()},
               {"empty_map", Json::object()},
               {"nested",
                {{"k", nullptr},
                 {"on", true},
                 {"list", {{{"id", 1}, {"kind", "fan"}}, {1, 2}, Json::object()}}}}};
  EXPECT_EQ(emit(tree),
            "empty_list: []\n"
            "empty_map: {}\n"
            "name: x\n"
            "nested:\n"
            "  k: null\n"
            "  list:\n"
            "    - id: 1\n"
            "      kind: fan\n"
            "    - - 1\n"
            "      - 2\n"
            "    - {}\n"
            "  \"on\": true\n"
            "tags:\n"
            "  - a\n"
            "  - b\n");
  // Indent 4 with sorting off keeps tree order, and each nesting level adds four blanks.
  EXPECT_EQ(emit(Json{{"b", {{"c", {{"d", 1}}}}}, {"a", {"x"}}}, {.indent = 4, .sort_keys = false}),
            "b:\n    c:\n        d: 1\na:\n    - x\n");
  // A document that is only a scalar or an empty container is written as one line.
  EXPECT_EQ(emit(Json::object()), "{}\n");
  EXPECT_EQ(emit(Json::array()), "[]\n");
  EXPECT_EQ(emit(Json(nullptr)), "null\n");
  EXPECT_EQ(emit(Json::array({Json::array({"a"})})), "- - a\n");
  YAML::Node back = YAML::Load(emit(tree));
  EXPECT_EQ(back["nested"]["list"][0]["kind"].as<std::string>(), "fan");
  EXPECT_EQ(back["nested"]["list"][1][1].as<int>(), 2);
  EXPECT_TRUE(back["nested"]["list"][2].IsMap());
  EXPECT_EQ(back["nested"]["on"].as<bool>(), true);
}

// Only the read-back is checked for most texts, so any layout may be chosen for leading blanks,
// trailing blank lines or carriage returns. Each text is tried as a mapping value, as a sequence
// item, inside a mapping within a sequence, and as the whole document.
TEST(YAMLEmitter, MultiLineTextsReadBackUnchanged) {
  const std::string texts[] = {"a\nb",     "a\nb\n",        "a\n\nb",      "a\n\n",
                               " lead\nx", "x\n  indented", "trail \nx",   "\n",
                               "a\r\nb",   "tab\tin\nline", "x\n \ny",     "\n\nx",
                               "- a\n- b", "k: v\n# c",     "true\nfalse", "x\n\n\n"};
  for (const auto& text : texts) {
    Json tree = {{"k", text}, {"list", {text, {{"m", text}}}}};
    std::string doc = emit(tree, {.indent = 4});
    YAML::Node back = YAML::Load(doc);
    EXPECT_EQ(back["k"].as<std::string>(), text) << doc;
    EXPECT_EQ(back["list"][0].as<std::string>(), text) << doc;
    EXPECT_EQ(back["list"][1]["m"].as<std::string>(), text) << doc;
    auto top = EmitYAML(Json(text));
    ASSERT_TRUE(top);
    EXPECT_EQ(YAML::Load(*top).as<std::string>(), text) << *top;
  }
  // A text without a final line feed gets "|-", and one ending in a single line feed gets "|".
  EXPECT_EQ(emit(Json{{"k", "a\nb"}, {"l", "c\n"}}), "k: |-\n  a\n  b\nl: |\n  c\n");
}

// Keys follow the same quoting rule as values, so "1", "yes" and the empty key are quoted. A bad
// byte in either a value or a key makes EmitYAML fail.
TEST(YAMLEmitter, QuotesKeysLikeValuesAndRejectsInvalidUTF8) {
  EXPECT_EQ(emit(Json{{"1", "a"}, {"yes", "b"}, {"a b", "c"}, {"", "d"}}),
            "\"\": d\n\"1\": a\na b: c\n\"yes\": b\n");
  EXPECT_FALSE(EmitYAML(Json{{"k", std::string("a\xff")}}));
  EXPECT_FALSE(EmitYAML(Json{{std::string("\xc3"), 1}}));
}

}  // namespace
}  // namespace tarn::encode
