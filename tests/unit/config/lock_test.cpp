/*
 * Tests the configuration lock: Update runs a change on the file while holding the lock, and
 * LockFile reports who holds the lock while it waits. Eight threads each run ten updates that add
 * a unique profile and bump a shared counter; any overlapping read-modify-write would lose a
 * profile or a count. A change that returns an error must leave the file as it was. The second
 * test holds the directory lock through a separate descriptor and checks that the waiter's notice
 * names this process id.
 */
#include "config/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "config/replace_file.h"
#include "tests/support/scratch_dir.h"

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
          // A missing counter starts at 1; otherwise the stored text is parsed and incremented, so
          // a lost update would leave it below 80.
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
  // The 80 distinct t<thread>-<round> profiles plus the counter profile make 81 entries.
  EXPECT_EQ(file->Profiles.size(), static_cast<size_t>(kThreads * kRounds + 1));
  EXPECT_EQ(file->Profiles["counter"].Username, std::to_string(kThreads * kRounds));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0);

  // A failing change saves nothing.
  auto r = Update(path, [](File& f) -> Result<void> {
    f.Current = "changed";
    return Fail("no");
  });
  EXPECT_FALSE(r);
  // Current stays empty because the edit made by the failed change was discarded.
  EXPECT_EQ(Load(path)->Current, "");

  std::filesystem::remove_all(pattern);
}

TEST(ConfigLock, AWaitingWriterSaysWhichProcessHoldsTheLock) {
  testsupport::ScratchDir home;
  const std::string path = Path(home.Path());
  ASSERT_TRUE(MakeDirectories(home.Join(".config/tarn"), 0700));
  // Another holder of the directory lock: as another process would, through a descriptor of
  // its own (the kernel lists this process as its holder).
  int held = open(home.Join(".config/tarn").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  std::vector<std::string> notices;
  // The holder lets go once the waiting writer has said whom it waits for.
  auto lock = LockFile(path, [&](const std::string& line) {
    notices.push_back(line);
    // Closing the descriptor releases the flock and lets the waiting LockFile proceed; exchange
    // sets held to -1 so the descriptor is not closed twice.
    close(std::exchange(held, -1));
  });
  // Releases the descriptor if the callback never ran.
  if (held >= 0) close(held);
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(notices,
            std::vector<std::string>{"waiting for tarn process " + std::to_string(getpid()) +
                                     " to release the configuration lock"});
}

}  // namespace
}  // namespace tarn::config
