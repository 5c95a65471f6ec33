/*
 * Tests for the render helpers. Table and KV turn per-profile results into text tables or
 * key/value blocks, JSON writes them as JSON or YAML, Render picks a renderer by how many results
 * there are, and FanOut calls one function per client. Each test sets format, colour or
 * per-profile layout on the streams of an output::CapturedStreams, renders, and then compares the
 * exact stdout and stderr text and the returned error message. The streams object carries all of a
 * run's settings, so separate runs can share one process.
 */
#include "render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/color.h"

namespace tarn::render::test {
namespace {

// Minimal row type. Its ToJSON below gives the structured form, and ordered_json keeps "id" ahead
// of "name" in the expected output.
struct Fan {
  std::string id;
  std::string name;
};

nlohmann::ordered_json ToJSON(const Fan& f) { return {{"id", f.id}, {"name", f.name}}; }

using Fans = std::vector<Fan>;
using Results = std::vector<HostResult<Fans>>;

// One row per fan, with cells in header order (ID, NAME).
std::vector<std::vector<std::string>> fanRows(const Fans& fans) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& f : fans) rows.push_back({f.id, f.name});
  return rows;
}

// The KV test stores keys in id and values in name, so {"ID", "fan-1"} renders as "ID:" followed
// by "fan-1".
std::vector<output::Pair> fanPairs(const Fans& fans) {
  std::vector<output::Pair> pairs;
  for (const auto& f : fans) pairs.push_back({f.id, f.name});
  return pairs;
}

// Successful result with an empty error. failed() below gives a result with no value and an Error
// carrying the message.
HostResult<Fans> ok(std::string profile, Fans fans) {
  return {std::move(profile), std::move(fans), {}};
}
HostResult<Fans> failed(std::string profile, std::string message) {
  return {std::move(profile), {}, Error(std::move(message))};
}

// Forty copies of the box-drawing character. Per-profile output expects this line between blocks.
const std::string kRule = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "─";
  return s;
}();

class RenderTest : public ::testing::Test {};

// Column width is the longest cell plus two spaces. For example, "fan-22" gives ID a width of 8,
// so "fan-1" is padded with three spaces, and "PROFILE" gives that column a width of 9. Widths
// come only from the rows present, so "two merged, one without rows" narrows ID to 7. One profile
// never gets a PROFILE column or heading. A single failing profile returns its own message and
// writes nothing to stderr. With several profiles, each failure becomes an "error: profile:
// message" line and the result reads "k of n profiles failed". When every profile fails, merged
// output still prints "(no data)" but per-profile output prints nothing.
TEST_F(RenderTest, TableInEveryForm) {
  const Fans office{{"fan-1", "CPU"}, {"fan-22", "Rear"}};
  const Fans lab{{"fan-3", "Front"}};
  struct Case {
    const char* name;
    bool per_profile;
    std::vector<HostResult<Fans>> results;
    std::string out;
    std::string err;
    std::string error;  // the returned error's message, "" for success
  } cases[] = {
      {"one profile",
       false,
       {ok("office", office)},
       "ID      NAME\nfan-1   CPU\nfan-22  Rear\n",
       "",
       ""},
      {"one profile, per-profile changes nothing",
       true,
       {ok("office", office)},
       "ID      NAME\nfan-1   CPU\nfan-22  Rear\n",
       "",
       ""},
      {"one profile, no rows", false, {ok("office", {})}, "(no data)\n", "", ""},
      {"one profile failing",
       false,
       {failed("office", "connection refused")},
       "",
       "",
       "connection refused"},
      {"two merged",
       false,
       {ok("office", office), ok("lab", lab)},
       "PROFILE  ID      NAME\noffice   fan-1   CPU\noffice   fan-22  Rear\nlab      fan-3   "
       "Front\n",
       "",
       ""},
      {"two merged, one without rows",
       false,
       {ok("office", {}), ok("lab", lab)},
       "PROFILE  ID     NAME\nlab      fan-3  Front\n",
       "",
       ""},
      {"two per-profile",
       true,
       {ok("office", office), ok("lab", lab)},
       "profile: office\nID      NAME\nfan-1   CPU\nfan-22  Rear\n\n" + kRule +
           "\nprofile: lab\nID     NAME\nfan-3  Front\n",
       "",
       ""},
      {"two per-profile, one empty",
       true,
       {ok("office", {}), ok("lab", lab)},
       "profile: office\n(no data)\n\n" + kRule + "\nprofile: lab\nID     NAME\nfan-3  Front\n",
       "",
       ""},
      {"second failing",
       false,
       {ok("office", office), failed("lab", "timeout")},
       "PROFILE  ID      NAME\noffice   fan-1   CPU\noffice   fan-22  Rear\n",
       "error: lab: timeout\n",
       "1 of 2 profiles failed"},
      {"all failing, merged",
       false,
       {failed("office", "a"), failed("lab", "b")},
       "(no data)\n",
       "error: office: a\nerror: lab: b\n",
       "2 of 2 profiles failed"},
      {"all failing, per-profile",
       true,
       {failed("office", "a"), failed("lab", "b")},
       "",
       "error: office: a\nerror: lab: b\n",
       "2 of 2 profiles failed"},
  };
  // Rows come as lists of cells or held in one buffer; the tables are the same.
  auto flatRows = [](const Fans& fans) { return output::Rows::Of(fanRows(fans)); };
  // Each case is rendered twice, from cell lists and from one Rows buffer, and both runs must give
  // identical output and errors.
  for (const auto& c : cases) {
    output::CapturedStreams io, flat;
    // With a single result, per_profile has no effect, as the second case shows.
    io.Streams().per_profile = c.per_profile;
    flat.Streams().per_profile = c.per_profile;
    auto r = Table(io.Streams(), c.results, {"ID", "NAME"}, fanRows);
    auto flat_r = Table(flat.Streams(), c.results, {"ID", "NAME"}, flatRows);
    EXPECT_EQ(io.Out(), c.out) << c.name;
    EXPECT_EQ(io.Err(), c.err) << c.name;
    // A result that converts to true is a success, so the expected error there is "".
    EXPECT_EQ(r ? "" : r.error().message(), c.error) << c.name;
    EXPECT_EQ(flat.Out(), c.out) << c.name;
    EXPECT_EQ(flat.Err(), c.err) << c.name;
    EXPECT_EQ(flat_r ? "" : flat_r.error().message(), c.error) << c.name;
  }
}

// With colour on, the profile headings, the rule and the "error:" label each get escape sequences,
// while headers and cells stay plain.
TEST_F(RenderTest, CustomEmptyTextAndColourOnATerminal) {
  output::CapturedStreams one;
  one.Streams().color = output::Colors(true);
  // The fifth argument replaces the default "(no data)" text.
  ASSERT_TRUE(Table(one.Streams(), Results{ok("a", {})}, {"ID"}, fanRows, "No devices match."));
  EXPECT_EQ(one.Out(), "No devices match.\n");

  output::CapturedStreams two;
  two.Streams().color = output::Colors(true);
  two.Streams().per_profile = true;
  // Failed profile c gets no block and no rule on stdout; it only appears as the stderr line.
  auto r = Table(two.Streams(),
                 Results{ok("a", {{"f", "x"}}), ok("b", {{"g", "y"}}), failed("c", "down")},
                 {"ID", "NAME"}, fanRows);
  EXPECT_EQ(two.Out(), "\x1b[1mprofile: a\x1b[0m\nID  NAME\nf   x\n\n\x1b[90m" + kRule +
                           "\x1b[0m\n\x1b[1mprofile: b\x1b[0m\nID  NAME\ng   y\n");
  EXPECT_EQ(two.Err(), "\x1b[31merror:\x1b[0m c: down\n");
  EXPECT_EQ(r.error().message(), "1 of 3 profiles failed");
}

// KV puts the profile heading on each block whenever there are several results, even without
// per_profile. Keys are padded to the longest key plus colon plus two: "Capabilities:" is 13
// characters, so "ID:" is padded to 15.
TEST_F(RenderTest, KVGivesOneBlockPerProfileEvenWhenMerged) {
  output::CapturedStreams one;
  ASSERT_TRUE(KV(one.Streams(), Results{ok("a", {{"ID", "fan-1"}, {"Capabilities", "telemetry"}})},
                 fanPairs));
  EXPECT_EQ(one.Out(), "ID:            fan-1\nCapabilities:  telemetry\n");

  output::CapturedStreams two;
  auto r = KV(two.Streams(),
              Results{ok("a", {{"ID", "fan-1"}}), failed("b", "gone"), ok("c", {{"ID", "fan-2"}})},
              fanPairs);
  // Failed profile b leaves no block, so there is one rule, between a and c.
  EXPECT_EQ(two.Out(), "profile: a\nID:  fan-1\n\n" + kRule + "\nprofile: c\nID:  fan-2\n");
  EXPECT_EQ(two.Err(), "error: b: gone\n");
  EXPECT_EQ(r.error().message(), "1 of 3 profiles failed");
}

// One profile gives the bare value, and a single failure prints nothing and returns the raw
// message. Several profiles give a list of {profile, data} or {profile, error} entries. The YAML
// case lists data and error before profile, unlike the JSON order.
TEST_F(RenderTest, StructuredOutput) {
  struct Case {
    const char* name;
    const char* format;
    std::vector<HostResult<Fans>> results;
    std::string out;
    std::string error;
    bool silenced;
  } cases[] = {
      {"one profile, bare value",
       "json",
       {ok("a", {{"f", "x"}})},
       "[\n  {\n    \"id\": \"f\",\n    \"name\": \"x\"\n  }\n]\n",
       "",
       false},
      {"one profile failing", "json", {failed("a", "refused")}, "", "refused", false},
      {"two profiles",
       "json",
       {ok("a", {}), ok("b", {{"f", "x"}})},
       "[\n  {\n    \"profile\": \"a\",\n    \"data\": []\n  },\n  {\n    \"profile\": \"b\",\n"
       "    \"data\": [\n      {\n        \"id\": \"f\",\n        \"name\": \"x\"\n      }\n"
       "    ]\n  }\n]\n",
       "",
       false},
      {"two profiles, one failing",
       "json",
       {ok("a", {}), failed("b", "boom")},
       "[\n  {\n    \"profile\": \"a\",\n    \"data\": []\n  },\n  {\n    \"profile\": \"b\",\n"
       "    \"error\": \"boom\"\n  }\n]\n",
       "1 of 2 profiles failed",
       true},
      {"two profiles, one failing, yaml",
       "yaml",
       {ok("a", {{"f", "x"}}), failed("b", "boom")},
       "- data:\n    - id: f\n      name: x\n  profile: a\n- error: boom\n  profile: b\n",
       "1 of 2 profiles failed",
       true},
  };
  for (const auto& c : cases) {
    output::CapturedStreams io;
    io.Streams().format = c.format;
    // Records whether JSON invoked its callback; the cases expect it exactly when the output holds
    // a failed profile entry.
    bool silenced = false;
    auto r = JSON(
        io.Streams(), [&] { silenced = true; }, c.results);
    EXPECT_EQ(io.Out(), c.out) << c.name;
    EXPECT_EQ(io.Err(), "") << c.name;
    EXPECT_EQ(r ? "" : r.error().message(), c.error) << c.name;
    EXPECT_EQ(silenced, c.silenced) << c.name;
  }
}

// A null callback is accepted here; std::nullopt encodes as null while an empty list encodes as
// [].
TEST_F(RenderTest, AbsentValueIsNullAndEncodingErrorsComeFirst) {
  using Maybe = std::optional<Fans>;
  output::CapturedStreams io;
  io.Streams().format = "json";
  ASSERT_TRUE(JSON(io.Streams(), nullptr,
                   std::vector<HostResult<Maybe>>{{"a", std::nullopt, {}}, {"b", Fans{}, {}}}));
  EXPECT_EQ(
      io.Out(),
      "[\n  {\n    \"profile\": \"a\",\n    \"data\": null\n  },\n  {\n    \"profile\": \"b\",\n"
      "    \"data\": []\n  }\n]\n");

  output::CapturedStreams bad;
  bool silenced = false;
  // NAN cannot be encoded as JSON, so this call must fail at encoding even though profile b also
  // failed.
  auto r = JSON(
      bad.Streams(), [&] { silenced = true; },
      std::vector<HostResult<double>>{{"a", NAN, {}}, {"b", 0, Error("x")}});
  ASSERT_FALSE(r);
  // The encoding error is returned instead of the failure count, and it is raised before anything
  // is written or silenced.
  EXPECT_NE(r.error().message(), "1 of 2 profiles failed");
  EXPECT_FALSE(silenced);
  EXPECT_EQ(bad.Out(), "");
}

// Exactly one result sends its value to single, while any other count sends the whole vector to
// the multi renderer.
TEST_F(RenderTest, RenderSwitchesOnTheNumberOfResults) {
  int singles = 0;
  int multis = 0;
  auto single = [&](const int&) -> Result<void> {
    ++singles;
    return Ok();
  };
  auto multi = [&](const std::vector<HostResult<int>>&) -> Result<void> {
    ++multis;
    return Fail("render failed");
  };
  output::CapturedStreams io;
  EXPECT_TRUE(Render(io.Streams(), std::vector<HostResult<int>>{{"a", 1, {}}}, single, multi));
  auto r = Render(io.Streams(), std::vector<HostResult<int>>{{"a", 1, {}}, {"b", 0, Error("x")}},
                  single, multi);
  EXPECT_EQ(r.error().message(), "render failed");  // the renderer's error wins over the count
  // Render itself writes nothing to stderr for the failed profile.
  EXPECT_EQ(io.Err(), "");
  // The empty vector goes to the inline multi lambda, which is why singles and multis each end at
  // one.
  EXPECT_TRUE(Render(io.Streams(), std::vector<HostResult<int>>{}, single,
                     [](const auto&) { return Ok(); }));
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(multis, 1);
}

// With the first argument at 1, the clients are called in order. Results keep client order, take
// their profile from the alias function and set Err on failure.
TEST_F(RenderTest, FanOutCallsEveryClientInOrder) {
  struct Client {
    std::string alias;
    bool fails;
  };
  std::vector<Client> clients{{"a", false}, {"b", true}, {"c", false}};
  std::vector<std::string> calls;
  auto results = FanOut(
      1, clients, [](const Client& c) { return c.alias; },
      [&](const Client& c) -> Result<int> {
        calls.push_back(c.alias);
        if (c.fails) return Fail("down");
        // The value is the call count at that moment, so a gets 1 and c gets 3.
        return static_cast<int>(calls.size());
      });
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Profile, "a");
  EXPECT_EQ(results[0].Value, 1);
  EXPECT_FALSE(results[0].Err);
  EXPECT_EQ(results[1].Err->message(), "down");
  EXPECT_EQ(results[2].Value, 3);
}

// Two runs in one process, each with its own settings (the exporter's concurrent probes): each
// renders exactly what it renders alone, whatever the other does meanwhile.
TEST_F(RenderTest, ConcurrentRunsKeepTheirOwnFormatColourAndLayout) {
  // Shared read-only by every thread below.
  const Results results{ok("a", {{"f", "x"}}), ok("b", {{"g", "y"}})};
  struct Run {
    std::string format;
    bool per_profile;
    bool color;
  } runs[] = {{"json", false, false},
              {"yaml", false, false},
              {"table", true, true},
              {"table", false, false}};
  // Builds fresh streams on each call, so a run's format, layout and colour live only in its own
  // streams object. Structured formats go to JSON and the rest go to Table.
  auto render = [&](const Run& run) {
    output::CapturedStreams io;
    io.Streams().format = run.format;
    io.Streams().per_profile = run.per_profile;
    io.Streams().color = output::Colors(run.color);
    if (output::IsStructured(io.Streams())) {
      (void)JSON(io.Streams(), nullptr, results);
    } else {
      (void)Table(io.Streams(), results, {"ID", "NAME"}, fanRows);
    }
    return io.Out();
  };
  std::vector<std::string> alone;
  for (const auto& run : runs) alone.push_back(render(run));
  // The baselines must differ from each other, or a setting leaking between runs would go
  // unnoticed.
  EXPECT_NE(alone[0], alone[1]);
  EXPECT_NE(alone[2], alone[3]);

  std::vector<std::vector<std::string>> seen(std::size(runs));
  {
    // The jthreads join when this block ends, before seen is read.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < std::size(runs); ++i) {
      // Each thread appends only to its own seen[i], and seen was sized before any thread started,
      // so the outer vector never reallocates.
      threads.emplace_back([&, i] {
        for (int k = 0; k < 200; ++k) seen[i].push_back(render(runs[i]));
      });
    }
  }
  for (size_t i = 0; i < std::size(runs); ++i) {
    // Every one of the 200 renders per run must match that run's solo output.
    for (const auto& out : seen[i]) ASSERT_EQ(out, alone[i]) << runs[i].format;
  }
}

}  // namespace
}  // namespace tarn::render::test
