// The configuration file under crashes and concurrent writers: a tarn killed at any moment
// leaves the old or the new file, and writers in separate processes lose no update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

TEST(ConfigCrashTest, TheNextSaveRemovesCopiesThatKilledSavesLeftBehind) {
  ScratchDir home;
  ScratchDir elsewhere;
  const std::string config = manyProfiles(3);
  home.WriteFile(kConfigPath, config, 0600);
  const std::string outside = elsewhere.WriteFile("keep", config, 0600);
  // Copies of the file, tokens and all, as a save killed before its rename leaves them; one
  // that a running tarn still writes (it holds its lock); and names that are not tarn's.
  const std::string dir = ".config/tarn/";
  home.WriteFile(dir + ".config.yaml.tmp-a1B2c3", config, 0600);
  home.WriteFile(dir + ".config.yaml.tmp-ZZZZZZ", config, 0600);
  home.WriteFile(dir + ".config.yaml.tmp-held00", config, 0600);
  home.WriteFile(dir + ".config.yaml.tmp-toolong", "x", 0600);
  home.WriteFile(dir + ".other.yaml.tmp-a1B2c3", "x", 0600);
  home.WriteFile(dir + "config.yaml.tmp-a1B2c3", "x", 0600);
  std::filesystem::create_symlink(outside, home.Join(dir + ".config.yaml.tmp-linked"));
  int held = open(home.Join(dir + ".config.yaml.tmp-held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  auto run = RunTarn({.args = {"auth", "switch", "p1"}, .home = home.Path()});
  close(held);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home.Join(dir))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".config.yaml.tmp-held00", ".config.yaml.tmp-linked",
                                             ".config.yaml.tmp-toolong", ".other.yaml.tmp-a1B2c3",
                                             "config.yaml", "config.yaml.tmp-a1B2c3"}));
  EXPECT_EQ(elsewhere.ReadFile("keep"), config);
}

}  // namespace
}  // namespace tarn::testsupport
