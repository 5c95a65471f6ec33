// tarn device telemetry --history --plot against tarn-sim with scripted telemetry: a rising,
// a flat and a gappy series in a UTF-8 locale and in the C locale, and a block per host.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Eight points five seconds apart from 10:00:00: the temperature rises, the fan speed stays,
// and the duty is missing from the third to the fifth point.
nlohmann::json Window() {
  nlohmann::json points = nlohmann::json::array();
  // -1 marks a point with no duty value; the metric is then left out of that point.
  const double percent[] = {30, 35, -1, -1, -1, 50, 55, 60};
  for (int i = 0; i < 8; ++i) {
    // Temperature steps from 40 to 47, while fan speed stays at 1200.
    nlohmann::json metrics = {{"temperature_c", 40 + i}, {"fan_rpm", 1200}};
    if (percent[i] >= 0) metrics["percent"] = percent[i];
    // i*5 gives seconds 00 to 35, the same span as the --from and --to that the runs use.
    points.push_back(
        {{"time", fmt::format("2026-01-01T10:00:{:02}Z", i * 5)}, {"metrics", metrics}});
  }
  return points;
}

// There is one cell per point, and rows come in metric name order. The missing percent points
// become spaces, and min, max and last skip them. The flat fan series draws a middle block.
constexpr const char* kUnicodePlot =
    "fan_rpm        ▄▄▄▄▄▄▄▄  min 1200 rpm  max 1200 rpm  last 1200 rpm\n"
    "percent        ▁▂   ▆▇█  min 30%       max 60%       last 60%\n"
    "temperature_c  ▁▂▃▄▅▆▇█  min 40°C      max 47°C      last 47°C\n";
// The C-locale form uses a ramp of eight ASCII levels, draws the flat series as dashes, and writes
// C without the degree sign.
constexpr const char* kASCIIPlot =
    "fan_rpm        --------  min 1200 rpm  max 1200 rpm  last 1200 rpm\n"
    "percent        _.   =*#  min 30%       max 60%       last 60%\n"
    "temperature_c  _.,-~=*#  min 40C       max 47C       last 47C\n";

TEST(DevicePlotTest, SparklinesInBothLocalesAndPerHost) {
  auto a = StartHost("127.0.18.50", kTwoDevices);
  ASSERT_TRUE(a) << a.error().message();
  auto b = StartHost("127.0.18.51", kTwoDevices);
  ASSERT_TRUE(b) << b.error().message();
  ASSERT_TRUE(a->sim->Control("POST", "/_sim/devices/fan-1/telemetry", {{"points", Window()}}));
  // b gets an empty window, to show the text printed when there are no points.
  ASSERT_TRUE(b->sim->Control("POST", "/_sim/devices/fan-1/telemetry",
                              {{"points", nlohmann::json::array()}}));
  ScratchDir home;
  home.WriteFile(kConfigPath, ConfigFor({{"a", &*a}, {"b", &*b}}), 0600);
  auto tarn = [&](std::vector<std::string> more, std::map<std::string, std::string> env) {
    std::vector<std::string> args{"device",
                                  "telemetry",
                                  "fan-1",
                                  "--history",
                                  "--plot",
                                  "--from",
                                  "2026-01-01T10:00:00Z",
                                  "--to",
                                  "2026-01-01T10:00:35Z"};
    args.insert(args.end(), more.begin(), more.end());
    return RunTarn({.args = args, .env = std::move(env), .home = home.Path()});
  };

  // LC_ALL overrides LANG, so POSIX with an en_US.UTF-8 LANG still gives the ASCII plot.
  struct Case {
    std::map<std::string, std::string> env;
    const char* plot;
  } cases[] = {
      {{{"LANG", "C.UTF-8"}}, kUnicodePlot},
      {{{"LANG", "C"}}, kASCIIPlot},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "POSIX"}}, kASCIIPlot},
  };
  for (const auto& c : cases) {
    RunResult one = tarn({}, c.env);
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(one.out, c.plot);
    EXPECT_EQ(one.err, "");
  }

  std::string rule;
  // This is the same forty-character rule as kRule, printed between per-host blocks.
  for (int i = 0; i < 40; ++i) rule += "─";
  RunResult both = tarn({"--profile", "a,b"}, {{"LANG", "C.UTF-8"}});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  // Several profiles print a block each: a's plot, then b's no-points sentence.
  EXPECT_EQ(both.out, std::string("profile: a\n") + kUnicodePlot + "\n" + rule +
                          "\nprofile: b\nNo history points in the window.\n");
  EXPECT_EQ(both.err, "");

  // The plot is a human view: the document is the window's, as without --plot.
  RunResult json = tarn({"-o", "json"}, {});
  // Run without --plot or locale variables, as the reference document.
  RunResult plain_json =
      RunTarn({.args = {"device", "telemetry", "fan-1", "--history", "--from",
                        "2026-01-01T10:00:00Z", "--to", "2026-01-01T10:00:35Z", "-o", "json"},
               .home = home.Path()});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, plain_json.out);

  RunResult bad =
      RunTarn({.args = {"device", "telemetry", "fan-1", "--plot"}, .home = home.Path()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.err.starts_with("Usage:\n  tarn device telemetry <device_id> [flags]\n"))
      << bad.err;
  EXPECT_TRUE(bad.err.ends_with("\nError: --plot requires --history\n")) << bad.err;
}

}  // namespace
}  // namespace tarn::testsupport
