/*
 * Tests the update command's two file steps: extractBinary, which takes the executable out of a
 * gzip tar built by MakeTar, and replaceExecutable, which puts new bytes at an executable's path
 * through a temporary file in the same directory. Extraction is checked for which entry wins,
 * which entries do not count, the size limit and input that is not gzip. Replacement is checked
 * for the resulting mode, for leftover files and for the error text when a step fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cmd/updatecmd/extract.h"
#include "cmd/updatecmd/replace.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tar_gz.h"

namespace tarn::cmd::updatecmd {
namespace {

using testsupport::MakeTar;
using testsupport::ScratchDir;
using testsupport::TarEntry;

TEST(UpdateExtractTest, TakesTheFirstRegularTarnUnderABinDirectory) {
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    // One table covers successes and failures: the comparison takes the returned bytes or the
    // error message.
    std::string want;  // the executable, or the error message
  } cases[] = {
      {"bin/tarn", {{.name = "README"}, {.name = "bin/tarn", .content = "ELF1"}}, "ELF1"},
      {"nested",
       {{.name = "tarn-v0.2.8/", .kind = TarEntry::kDir},
        {.name = "tarn-v0.2.8/bin/tarn", .content = "ELF2"},
        {.name = "other/bin/tarn", .content = "second"}},
       "ELF2"},
      {"links and directories do not count",
       {{.name = "bin/tarn", .kind = TarEntry::kSymlink, .link = "/bin/sh"},
        {.name = "x/bin/tarn/", .kind = TarEntry::kDir},
        {.name = "y/bin/tarn", .kind = TarEntry::kHardLink, .link = "README"},
        {.name = "z/bin/./tarn", .content = "ELF3"}},
       "ELF3"},
      {"no bin/",
       {{.name = "tarn", .content = "ELF"}},
       "archive layout unexpected: tarn binary not found"},
      {"another name",
       {{.name = "bin/tarnd", .content = "ELF"}, {.name = "bin/tarn.sig"}},
       "archive layout unexpected: tarn binary not found"},
      {"empty archive", {}, "archive layout unexpected: tarn binary not found"},
  };
  for (const auto& c : cases) {
    auto got = extractBinary(MakeTar(c.entries));
    EXPECT_EQ(got ? *got : got.error().message(), c.want) << c.what;
  }
  // With false, MakeTar's output is rejected at the gzip header, so the gzip layer reports the
  // failure before any tar entry is read.
  auto not_gzip = extractBinary(MakeTar({{.name = "bin/tarn", .content = "x"}}, false));
  ASSERT_FALSE(not_gzip);
  EXPECT_EQ(not_gzip.error().message(), "gzip: invalid header");
}

// The limit is inclusive. 1000 bytes pass with a limit of 1000, but with 999 the whole extraction
// fails rather than returning a shortened executable.
TEST(UpdateExtractTest, AnExecutableOverTheLimitIsRefusedNotShortened) {
  std::string archive = MakeTar({{.name = "bin/tarn", .content = std::string(1000, 'x')}});
  auto at_limit = extractBinary(archive, 1000);
  ASSERT_TRUE(at_limit) << at_limit.error().message();
  EXPECT_EQ(at_limit->size(), 1000u);
  auto over = extractBinary(archive, 999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "archive layout unexpected: tarn binary larger than 999 bytes");
}

// Sorted so the comparison does not depend on directory iteration order.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UpdateReplaceTest, ReplacesInPlaceWithMode0755) {
  ScratchDir dir;
  // Starts at mode 0700, so the 0755 checked below must have been set by the replacement.
  std::string exe = dir.WriteFile("tarn", "old", 0700);
  auto replaced = replaceExecutable(exe, "new executable");
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(dir.ReadFile("tarn"), "new executable");
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Only "tarn" remains, so the temporary file was renamed into place rather than left behind.
  EXPECT_EQ(listing(dir.Path()), std::vector<std::string>{"tarn"});
}

TEST(UpdateReplaceTest, FailedRenameLeavesNothingBehind) {
  ScratchDir dir;
  // A non-empty directory cannot be renamed over.
  dir.WriteFile("tarn/keep", "x");
  auto replaced = replaceExecutable(dir.Join("tarn"), "new");
  ASSERT_FALSE(replaced);
  // The temporary file is created beside the target with the prefix .tarn-update-, and rename is
  // the step that fails. The error is not classed as a permission error.
  EXPECT_TRUE(replaced.error().message().starts_with("rename " + dir.Path() + "/.tarn-update-"))
      << replaced.error().message();
  EXPECT_FALSE(replaced.error().IsPermission());
  EXPECT_EQ(listing(dir.Path()), std::vector<std::string>{"tarn"});

  // When the parent directory does not exist, creating the temporary file fails first. The message
  // shows the name pattern with * rather than a concrete name.
  auto missing_dir = replaceExecutable(dir.Join("gone/tarn"), "new");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().message(),
            "createtemp " + dir.Path() + "/gone/.tarn-update-*: No such file or directory");
}

}  // namespace
}  // namespace tarn::cmd::updatecmd
