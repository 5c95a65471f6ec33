#include "config/lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace tarn::config {
namespace {

TEST(ConfigLock, ConcurrentUpdatesLoseNoChange) {
  char pattern[] = "/tmp/tarn-lock-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = Path(pattern);

  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &path] {
      for (int i = 0; i < kRounds; ++i) {
        auto r = Update(path, [&](File& file) -> Result<void> {
          file.Profiles["t" + std::to_string(t) + "-" + std::to_string(i)].Host = "http://h";
          auto& counter = file.Profiles["counter"].Username;
          counter = std::to_string(counter.empty() ? 1 : std::stoi(counter) + 1);
          return Ok();
        });
        if (!r) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();

  auto file = Load(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Profiles.size(), static_cast<size_t>(kThreads * kRounds + 1));
  EXPECT_EQ(file->Profiles["counter"].Username, std::to_string(kThreads * kRounds));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0);

  // A failing change saves nothing.
  auto r = Update(path, [](File& f) -> Result<void> {
    f.Current = "changed";
    return Fail("no");
  });
  EXPECT_FALSE(r);
  EXPECT_EQ(Load(path)->Current, "");

  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace tarn::config
