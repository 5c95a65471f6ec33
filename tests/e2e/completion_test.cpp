// Live shell completion through the hidden __complete command: aliases from the configuration
// file, device and schema ids from a host that is up, nothing (and no noise) from one that is
// down.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

TEST(CompletionE2ETest, CandidatesFromTheFileAndFromTheHosts) {
  auto up = StartHost("127.0.18.20", kTwoDevices);
  ASSERT_TRUE(up) << up.error().message();
  ScratchDir home;
  // "down" names an address where nothing listens, neither the gateway nor the identity port.
  std::string config = ConfigFor({{"up", &*up}});
  config +=
      "    down:\n"
      "        host: http://127.0.18.21:8080\n"
      "        token: tok\n"
      "        token_expires_at: 2099-01-01T00:00:00Z\n";
  home.WriteFile(kConfigPath, config, 0600);

  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"--profile", ""}, "down\nup\nall\n:4\n"},
      {{"device", "ls", "--profile", "up,"}, "up,down\nup,all\n:4\n"},
      {{"device", "ls", "--profile=d"}, "--profile=down\n:4\n"},
      {{"auth", "switch", ""}, "down\nup\n:4\n"},
      {{"auth", "logout", "u"}, "up\n:4\n"},
      {{"-o", ""}, "table\njson\nyaml\n:4\n"},
      {{"device", "get", ""}, "fan-1\nbay-0\n:4\n"},
      {{"device", "get", "b"}, "bay-0\n:4\n"},
      {{"device", "get", "fan-1", ""}, ":4\n"},
      {{"device", "telemetry", "--history", "f"}, "fan-1\n:4\n"},
      {{"device", "cmd", ""}, "fan-1\nbay-0\n:4\n"},
      {{"device", "wait", "--profile", "up", ""}, "fan-1\nbay-0\n:4\n"},
      {{"device", "settings", "describe", "--schema", ""}, "fan.settings.v1\n:4\n"},
      {{"device", "schema", ""}, "fan.telemetry.v1\n:4\n"},
      // The host that is down offers nothing, quietly.
      {{"device", "get", "--profile", "down", ""}, ":4\n"},
      {{"--profile", "down", "device", "settings", "describe", "--schema", ""}, ":4\n"},
      {{"device", "get", "--profile", "down,up", ""}, "fan-1\nbay-0\n:4\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = RunTarn({.args = args, .home = home.Path()});
    EXPECT_EQ(r.exit_code, 0) << Join(c.words, " ");
    EXPECT_EQ(r.out, c.out) << Join(c.words, " ");
    EXPECT_EQ(r.err, "") << Join(c.words, " ");
  }
}

}  // namespace
}  // namespace tarn::testsupport
