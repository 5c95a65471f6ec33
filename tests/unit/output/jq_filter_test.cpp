/*
 * Checks the jq filter that structured output can be run through. jq::Compile turns a program into
 * a filter whose Run reads one JSON document and writes the results to a stream, and
 * FilteredStreams installs it on json Streams so that every Encode passes through it. String
 * results come out raw and other values as compact JSON, one per line. Run-time and compile errors
 * come back as error messages, results written before a run-time error are kept, and nothing goes
 * to the error stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "output/encode.h"
#include "output/jq/filter.h"

namespace tarn::output {
namespace {

using Json = nlohmann::ordered_json;

// A device list as `device ls -o json` writes it, with a text that JSON escapes.
const Json kDevices = Json::parse(R"([
  {"id": "fan-1", "kind": "fan", "name": "Rear <fan>", "state": "online",
   "capabilities": ["telemetry", "settings"]},
  {"id": "bay-0", "kind": "bay", "state": "degraded", "capabilities": ["power"]}
])");

// Streams whose documents go through the program, as the pre-run hook sets them up.
struct FilteredStreams {
  // Holds the captured output and error streams that the filter writes through.
  CapturedStreams io;
  // Sets the format to json because the filter reads JSON text.
  explicit FilteredStreams(const std::string& program) {
    auto filter = jq::Compile(program);
    EXPECT_TRUE(filter) << program << ": " << filter.error().message();
    io.Streams().format = "json";
    // A failed compile is already recorded by the expectation above, and the streams are then left
    // without a filter.
    if (!filter) return;
    // The init-capture copies the compiled filter into the callback, so it lives as long as the
    // callback does.
    io.Streams().filter = [f = *filter](std::string_view json, std::ostream& out) {
      return f->Run(json, out);
    };
  }
};

// The empty program acts as jq's identity, halt ends with no output and no error, an index past
// the end gives null, and "//" supplies a default for a missing member.
TEST(JQFilterTest, ResultsOfFiltersOverADocument) {
  struct Case {
    const char* program;
    const char* out;
  } cases[] = {
      {".[] | .id", "fan-1\nbay-0\n"},  // strings raw, one a line
      {"length", "2\n"},                // a number
      {".[0].kind", "fan\n"},           // one string
      {".[0].name", "Rear <fan>\n"},    // unescaped, as written
      {".[1]", R"({"id":"bay-0","kind":"bay","state":"degraded","capabilities":["power"]})"
               "\n"},  // compact, member order kept
      {"map(.capabilities)", R"([["telemetry","settings"],["power"]])"
                             "\n"},
      {".[0].id | tojson", R"("fan-1")"
                           "\n"},  // a string holding JSON, raw
      {"empty", ""},               // no result, nothing
      {".[] | select(.state == \"failed\")", ""},
      {".[5]", "null\n"},
      {"[.[] | .id] | join(\",\")", "fan-1,bay-0\n"},
      {"\"line\\nbreak\"", "line\nbreak\n"},  // raw text, not escaped
      {".[0].missing // \"none\"", "none\n"},
      {"", R"([{"id":"fan-1","kind":"fan","name":"Rear <fan>","state":"online",)"
           R"("capabilities":["telemetry","settings"]},)"
           R"({"id":"bay-0","kind":"bay","state":"degraded","capabilities":["power"]}])"
           "\n"},  // jq's identity
      {"halt", ""},
  };
  // Each case compiles its program afresh into new streams, so nothing carries over from one
  // program to the next.
  for (const auto& c : cases) {
    FilteredStreams s(c.program);
    auto written = Encode(s.io.Streams(), kDevices);
    EXPECT_TRUE(written) << c.program << ": " << written.error().message();
    EXPECT_EQ(s.io.Out(), c.out) << c.program;
    EXPECT_EQ(s.io.Err(), "") << c.program;
  }
}

// Values added with Tree keep their number form through the filter, so 16000000000 stays an
// integer here instead of 1.6e+10.
TEST(JQFilterTest, StreamedDocumentsAndLargeNumbersGoThroughTheFilterToo) {
  FilteredStreams s(".[] | .bytes");
  auto written = EncodeWith(s.io.Streams(), [](encode::JSONStream& out) {
    out.BeginArray();
    out.BeginObject();
    out.Key("bytes");
    out.Tree(Json(16000000000));
    out.EndObject();
    out.BeginObject();
    out.Key("bytes");
    out.Tree(Json(0.5));
    out.EndObject();
    out.EndArray();
  });
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(s.io.Out(), "16000000000\n0.5\n");
}

// Both Encode calls use the one filter installed by the constructor, and their results append in
// call order.
TEST(JQFilterTest, OneCompiledFilterServesEveryDocumentOfARun) {
  FilteredStreams s(".id");
  ASSERT_TRUE(Encode(s.io.Streams(), Json{{"id", "a"}}));
  ASSERT_TRUE(Encode(s.io.Streams(), Json{{"id", "b"}}));
  EXPECT_EQ(s.io.Out(), "a\nb\n");
}

// halt_error gives a string input as the message without the jq prefix and without its trailing
// newline, and a non-string input as compact JSON. error on an object marks the message "(not a
// string)", and a long value is cut to a short prefix in the message.
TEST(JQFilterTest, RuntimeErrorsFailWithJQsMessageAfterTheResultsBeforeThem) {
  struct Case {
    const char* program;
    const char* out;
    const char* error;
  } cases[] = {
      {".[] | .name | .foo.bar", "", R"(jq: error: Cannot index string with string "foo")"},
      {".[] | .id, error(\"x\")", "fan-1\n", "jq: error: x"},
      {"error({code: 1})", "", R"(jq: error: {"code":1} (not a string))"},
      {".[0] + 1", "", "jq: error: object ({\"id\":\"fan-...) and number (1) cannot be added"},
      {"\"stop\\n\" | halt_error", "", "stop"},
      {"{} | halt_error(2)", "", "{}"},
  };
  for (const auto& c : cases) {
    FilteredStreams s(c.program);
    auto written = Encode(s.io.Streams(), kDevices);
    // ASSERT stops at the first case that unexpectedly succeeds, before error() is read from a
    // successful result.
    ASSERT_FALSE(written) << c.program;
    EXPECT_EQ(written.error().message(), c.error) << c.program;
    EXPECT_EQ(s.io.Out(), c.out) << c.program;
    EXPECT_EQ(s.io.Err(), "") << c.program;
  }
}

// When a program has several undefined names, they are joined with "; " into one message.
TEST(JQFilterTest, CompileErrorsAreJQsMessagesWithoutItsPrefixEchoOrCount) {
  struct Case {
    const char* program;
    const char* error;
  } cases[] = {
      {".[", "syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1"},
      {".a | nosuch", "nosuch/0 is not defined at <top-level>, line 1"},
      {".a | nosuch(1) | other",
       "nosuch/1 is not defined at <top-level>, line 1; other/0 is not defined at <top-level>, "
       "line 1"},
      {"import \"x\" as x; .", "module not found: x"},
  };
  for (const auto& c : cases) {
    auto filter = jq::Compile(c.program);
    ASSERT_FALSE(filter) << c.program;
    EXPECT_EQ(filter.error().message(), c.error) << c.program;
  }
}

// A truncated document fails with a prefixed message instead of yielding results.
TEST(JQFilterTest, ADocumentJQCannotReadIsAnErrorNotAResult) {
  auto filter = jq::Compile(".");
  ASSERT_TRUE(filter);
  std::ostringstream out;
  auto r = (*filter)->Run("{\"a\": ", out);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("jq: reading the document: ")) << r.error().message();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tarn::output
