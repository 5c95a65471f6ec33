// The configuration file under crashes and concurrent writers: a tarn killed at any moment
// leaves the old or the new file, and writers in separate processes lose no update.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using namespace std::chrono;
using testsupport::RunTarn;
using testsupport::ScratchDir;

constexpr const char* kConfigPath = ".config/tarn/config.yaml";

// A file with many profiles, so that loading and saving it take a good share of each run.
std::string manyProfiles(int count) {
  std::string text = "current: p0\nprofiles:\n";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    text += "    p" + n + ":\n        host: http://10.0." + std::to_string(i / 250) + "." +
            std::to_string(i % 250) + "\n        token: access-" + n + "-" + std::string(48, 'a') +
            "\n        refresh_token: refresh-" + n + "-" + std::string(48, 'r') +
            "\n        token_expires_at: 2099-01-01T00:00:00Z\n";
  }
  return text;
}

TEST(ConfigCrashTest, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  ScratchDir home;
  home.WriteFile(kConfigPath, manyProfiles(3000), 0600);
  // The two forms the file alternates between, as tarn writes them.
  auto first = RunTarn({.args = {"auth", "switch", "p1"}, .home = home.Path()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string with_p1 = home.ReadFile(kConfigPath);
  auto started = steady_clock::now();
  auto second = RunTarn({.args = {"auth", "switch", "p0"}, .home = home.Path()});
  auto run_time = duration_cast<milliseconds>(steady_clock::now() - started);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const std::string with_p0 = home.ReadFile(kConfigPath);
  ASSERT_NE(with_p0, with_p1);

  // Kill runs at moments spread over a whole run: before, during and after the save.
  std::mt19937 random(17);
  std::uniform_int_distribution<long> kill_after(0, std::max<long>(2, run_time.count()));
  int killed = 0;
  for (int i = 0; i < 60; ++i) {
    auto run = RunTarn({.args = {"auth", "switch", i % 2 == 0 ? "p1" : "p0"},
                        .home = home.Path(),
                        .timeout = milliseconds(kill_after(random))});
    if (run.timed_out) ++killed;
    const std::string now = home.ReadFile(kConfigPath);
    ASSERT_TRUE(now == with_p0 || now == with_p1)
        << "run " << i << " left " << now.size() << " bytes (killed: " << run.timed_out << ")";
  }
  RecordProperty("runs_killed", killed);
}

TEST(ConfigCrashTest, WritersInSeparateProcessesLoseNoUpdate) {
  ScratchDir home;
  home.WriteFile(kConfigPath, manyProfiles(2000), 0600);
  // Eight processes each forget a different profile at the same time; every one of them
  // loads, changes and saves the whole file.
  constexpr int kWriters = 8;
  std::vector<testsupport::RunResult> results(kWriters);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      results[i] =
          RunTarn({.args = {"auth", "logout", "p" + std::to_string(100 + i)}, .home = home.Path()});
    });
  }
  for (auto& w : writers) w.join();
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(results[i].exit_code, 0) << results[i].err;
    EXPECT_EQ(results[i].out, "Logged out of \"p" + std::to_string(100 + i) + "\"\n");
  }

  const std::string config = home.ReadFile(kConfigPath);
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(config.find("\n    p" + std::to_string(100 + i) + ":\n"), std::string::npos)
        << "the logout of p" << 100 + i << " was lost";
  }
  EXPECT_NE(config.find("\n    p99:\n"), std::string::npos);
  EXPECT_NE(config.find("\n    p108:\n"), std::string::npos);
}

}  // namespace
}  // namespace tarn::testsupport
