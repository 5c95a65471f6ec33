/*
 * Checks that Factory::ResolveOptions copies the global flag values and the config path as given.
 * It reads TARN_HOST and TARN_TOKEN only through the replaceable Getenv, and passes on a now
 * function tied to the run's clock rather than a fixed time.
 */
#include "cmdutil/factory.h"

#include <gtest/gtest.h>

#include <map>

namespace tarn::cmdutil {
namespace {

// A clock that shows whatever time the test last set.
class SettableClock final : public Clock {
 public:
  // Sleep returns true at once without moving time. The public now field is moved by plain
  // assignment.
  Time Now() const override { return now; }
  bool Sleep(const http::Context&, std::chrono::milliseconds) const override { return true; }
  Time now = Time::FromUnix(1800000000);
};

// Flag values and environment values land in separate fields, so the flags never hide what the
// environment said.
TEST(FactoryResolveOptions, CarryTheRunsFileEnvironmentAndClock) {
  auto clock = std::make_shared<SettableClock>();
  Factory f;
  f.globals.host = "flag-host";
  f.globals.token = "flag-token";
  f.globals.profile = "a,b";
  f.config_path = "/home/u/.config/tarn/config.yaml";
  f.clock = clock;

  // One case sets both variables. Another sets TARN_HOST to empty and leaves the token unset: the
  // empty host stays "" rather than nullopt. The last has only an unrelated variable.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> host, token;
  } cases[] = {
      {{{"TARN_HOST", "10.0.0.8"}, {"TARN_TOKEN", "env-token"}}, "10.0.0.8", "env-token"},
      {{{"TARN_HOST", ""}}, "", std::nullopt},
      {{{"HOME", "/home/u"}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Getenv is replaced for each case. The lambda holds its own copy of the map, so it outlives
    // the case's loop iteration.
    f.Getenv = [env = c.env](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    config::ResolveOptions options = f.ResolveOptions();
    EXPECT_EQ(options.host, "flag-host");
    EXPECT_EQ(options.token, "flag-token");
    EXPECT_EQ(options.profile, "a,b");
    EXPECT_EQ(options.config_path, "/home/u/.config/tarn/config.yaml");
    EXPECT_EQ(options.env_host, c.host);
    EXPECT_EQ(options.env_token, c.token);
    // The run's clock itself, read when resolution asks, not a copy of its time.
    ASSERT_TRUE(options.now);
    EXPECT_EQ(options.now(), clock->now);
    // Moving the clock after ResolveOptions has returned still changes what now() reports.
    clock->now = clock->now.AddSeconds(60);
    EXPECT_EQ(options.now(), clock->now);
  }
}

}  // namespace
}  // namespace tarn::cmdutil
