/*
 * Checks how documents reach the output stream in each format. IsStructured is true only for json
 * and yaml, and Encode writes indented JSON for table and json and YAML for yaml. EncodeWith and
 * EncodeInChunks take a writer callback over encode::JSONStream and must give the same text, also
 * when a filter is set on the Streams. A number that is not finite fails the encode and writes
 * nothing.
 */
#include "output/encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace tarn::output {
namespace {

using Json = nlohmann::ordered_json;

class EncodeTest : public ::testing::Test {};

TEST_F(EncodeTest, IsStructuredOnlyForJSONAndYAML) {
  struct Case {
    const char* format;
    bool structured;
  } cases[] = {{"table", false}, {"json", true}, {"yaml", true}};
  for (const auto& c : cases) {
    Streams streams;
    streams.format = c.format;
    EXPECT_EQ(IsStructured(streams), c.structured) << c.format;
  }
}

TEST_F(EncodeTest, WritesJSONInTableAndJSONModesAndYAMLInYAMLMode) {
  Json record = {{"state", "ok"},         {"id", "fan-1"}, {"note", "a<b"},
                 {"bytes", 16000000000},  {"rpm", 123456}, {"created_at", "2026-07-22T10:00:00Z"},
                 {"tags", Json::array()}, {"ratio", 0.5}};
  const std::string json =
      "{\n"
      "  \"state\": \"ok\",\n"
      "  \"id\": \"fan-1\",\n"
      "  \"note\": \"a\\u003cb\",\n"
      "  \"bytes\": 16000000000,\n"
      "  \"rpm\": 123456,\n"
      "  \"created_at\": \"2026-07-22T10:00:00Z\",\n"
      "  \"tags\": [],\n"
      "  \"ratio\": 0.5\n"
      "}\n";
  // YAML sorts the keys, writes 16000000000 as 1.6e+10, quotes the timestamp-like string and
  // leaves "<" unescaped.
  const std::string yaml =
      "bytes: 1.6e+10\n"
      "created_at: \"2026-07-22T10:00:00Z\"\n"
      "id: fan-1\n"
      "note: a<b\n"
      "ratio: 0.5\n"
      "rpm: 123456\n"
      "state: ok\n"
      "tags: []\n";
  struct Case {
    const char* format;
    // A reference member is enough here, because json and yaml outlive the cases array.
    const std::string& out;
  } cases[] = {{"table", json}, {"json", json}, {"yaml", yaml}};
  for (const auto& c : cases) {
    CapturedStreams io;
    io.Streams().format = c.format;
    ASSERT_TRUE(Encode(io.Streams(), record)) << c.format;
    EXPECT_EQ(io.Out(), c.out) << c.format;
    EXPECT_EQ(io.Err(), "");
  }
}

TEST_F(EncodeTest, ListsAndScalarsAtTopLevel) {
  Json list = {{{"profile", "a"}, {"data", nullptr}}, {{"profile", "b"}, {"error", "boom"}}};
  // Each list item's keys are sorted as well, and the null is written as the word null.
  EXPECT_EQ(*EncodeYAML(list), "- data: null\n  profile: a\n- error: boom\n  profile: b\n");
  // An empty list is written inline, in both formats.
  EXPECT_EQ(*EncodeYAML(Json::array()), "[]\n");
  EXPECT_EQ(*EncodeJSON(Json::array()), "[]\n");
  // The string yes is quoted so that the YAML reads back as a string and not as a boolean.
  EXPECT_EQ(*EncodeYAML(Json("yes")), "\"yes\"\n");
}

// In chunks or whole, a document reads the same in every format and through a filter.
TEST_F(EncodeTest, ADocumentInChunksIsTheDocumentWrittenWhole) {
  // 5000 objects, alternating a plain note with one that JSON escapes, so the document is large
  // and holds both kinds of text.
  auto write = [](encode::JSONStream& out) {
    out.BeginArray();
    for (int i = 0; i < 5000; ++i) {
      out.BeginObject();
      out.Key("n");
      out.Int(i);
      out.Key("note");
      out.String(i % 2 == 0 ? "even" : "a<b");
      out.EndObject();
    }
    out.EndArray();
  };
  for (const char* format : {"json", "yaml", "jq"}) {
    std::string texts[2];
    for (int chunked = 0; chunked < 2; ++chunked) {
      CapturedStreams io;
      io.Streams().format = format;
      // "jq" only labels this pass: the format stays json and a filter is set that prints just the
      // size of the JSON it receives, so both paths must hand the filter text of the same length.
      if (std::string(format) == "jq") {
        io.Streams().format = "json";
        io.Streams().filter = [](std::string_view json, std::ostream& out) -> Result<void> {
          out << "filtered " << json.size() << '\n';
          return Ok();
        };
      }
      auto r = chunked ? EncodeInChunks(io.Streams(), write) : EncodeWith(io.Streams(), write);
      ASSERT_TRUE(r) << format;
      texts[chunked] = io.Out();
    }
    // Guards against both passes agreeing on empty output.
    EXPECT_GT(texts[0].size(), 10u) << format;
    EXPECT_EQ(texts[1], texts[0]) << format;
  }
}

TEST_F(EncodeTest, NonFiniteNumberFailsAndWritesNothing) {
  for (const char* format : {"json", "yaml"}) {
    CapturedStreams io;
    io.Streams().format = format;
    // NaN has no JSON or YAML number form, so Encode must fail with Out still empty.
    auto r = Encode(io.Streams(), Json{{"x", NAN}});
    EXPECT_FALSE(r) << format;
    EXPECT_EQ(io.Out(), "") << format;
  }
}

}  // namespace
}  // namespace tarn::output
