/*
 * Checks the skill archive extractor against tar.gz archives built in a scratch directory: which
 * entries it writes, how it normalizes their paths and fixes their modes, which entries it refuses
 * and with what message, and its per-file size limit. Each test builds an archive with MakeTar and
 * extracts it into a fresh dest directory through extractEntries. It then compares the resulting
 * tree and the returned error text.
 */
#include "cmd/skillcmd/extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"
#include "tests/support/tar_gz.h"

namespace tarn::cmd::skillcmd {
namespace {

using testsupport::MakeTar;
using testsupport::ScratchDir;
using testsupport::TarEntry;

// Every path under dir (relative, sorted), directories with a trailing "/".
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = std::filesystem::relative(e.path(), dir).string();
    out.push_back(e.is_directory() ? rel + "/" : rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the permission, setuid, setgid and sticky bits, and returns 0 when stat fails, so a
// missing path never matches an expected mode.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Extracts an archive of the entries, kept in scratch as skill.tar.gz, into scratch/dest.
Result<void> extractEntries(ScratchDir& scratch, const std::vector<TarEntry>& entries,
                            bool gzip = true) {
  std::string path = scratch.WriteFile("skill.tar.gz", MakeTar(entries, gzip));
  // extract is given an existing destination, so the helper creates it first.
  std::filesystem::create_directory(scratch.Join("dest"));
  return extract(path, scratch.Join("dest"));
}

TEST(SkillExtractTest, WritesFilesAndDirectoriesWithFixedModes) {
  ScratchDir scratch;
  // Mixes entries to keep with entries to drop. The ./ root entry, the ._ files and .DS_Store are
  // skipped, including the ._tarn symlink that would otherwise be refused. Leading ./, doubled
  // slashes, /./ and docs/.. are collapsed, so guide.md lands in tarn/docs even though no entry
  // names that directory.
  auto extracted = extractEntries(
      scratch, {{.name = "./", .kind = TarEntry::kDir},
                {.name = "tarn/", .kind = TarEntry::kDir, .mode = 0700},
                {.name = "tarn/SKILL.md", .content = "# tarn\n", .mode = 04777},
                {.name = "./tarn//docs/./guide.md", .content = "guide", .mode = 0600},
                {.name = "tarn/docs/../VERSION", .content = "v0.2.8\n"},
                {.name = "tarn/._SKILL.md", .content = "resource fork"},
                {.name = "tarn/.DS_Store", .content = "finder"},
                {.name = "._tarn", .kind = TarEntry::kSymlink, .link = "/etc"},
                {.name = "tarn/empty/", .kind = TarEntry::kDir}});
  ASSERT_TRUE(extracted) << extracted.error().message();
  std::string dest = scratch.Join("dest");
  EXPECT_EQ(tree(dest),
            (std::vector<std::string>{"tarn/", "tarn/SKILL.md", "tarn/VERSION", "tarn/docs/",
                                      "tarn/docs/guide.md", "tarn/empty/"}));
  EXPECT_EQ(scratch.ReadFile("dest/tarn/docs/guide.md"), "guide");
  // umask can only be read by setting it, so it is set to 0 and restored at once. The 0700
  // directory and the 04777 file end as 0755 and 0644 minus the umask, so stored modes and the
  // setuid bit are dropped.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(modeOf(dest + "/tarn"), 0755u & ~mask);
  EXPECT_EQ(modeOf(dest + "/tarn/SKILL.md"), 0644u & ~mask);
  EXPECT_EQ(modeOf(dest + "/tarn/docs/guide.md"), 0644u & ~mask);
}

TEST(SkillExtractTest, RefusesEntriesThatDoNotBelongInASkill) {
  struct Case {
    TarEntry entry;
    std::string error;
  } cases[] = {
      {{.name = "tarn/../../x", .content = "x"},
       "archive entry escapes destination: \"tarn/../../x\""},
      {{.name = "/etc/cron.d/x", .content = "x"},
       "archive entry escapes destination: \"/etc/cron.d/x\""},
      {{.name = "../tarn/SKILL.md", .content = "x"},
       "archive entry escapes destination: \"../tarn/SKILL.md\""},
      {{.name = "..tarn", .content = "x"}, "archive entry escapes destination: \"..tarn\""},
      {{.name = "tarn/..hidden", .content = "x"},
       "archive entry escapes destination: \"tarn/..hidden\""},
      {{.name = "docs/readme.md", .content = "x"},
       "unexpected archive entry outside tarn/: \"docs/readme.md\""},
      {{.name = "tarnish/SKILL.md", .content = "x"},
       "unexpected archive entry outside tarn/: \"tarnish/SKILL.md\""},
      {{.name = "tarn/../other", .content = "x"},
       "unexpected archive entry outside tarn/: \"tarn/../other\""},
      {{.name = "tarn/link", .kind = TarEntry::kSymlink, .link = "/etc/passwd"},
       "unsupported archive entry type 50 for \"tarn/link\" (regular files and directories "
       "only)"},
      {{.name = "tarn/hard", .kind = TarEntry::kHardLink, .link = "tarn/SKILL.md"},
       "unsupported archive entry type 49 for \"tarn/hard\" (regular files and directories "
       "only)"},
      {{.name = "tarn/null", .kind = TarEntry::kCharDevice},
       "unsupported archive entry type 51 for \"tarn/null\" (regular files and directories "
       "only)"},
      {{.name = "tarn/disk", .kind = TarEntry::kBlockDevice},
       "unsupported archive entry type 52 for \"tarn/disk\" (regular files and directories "
       "only)"},
      {{.name = "tarn/pipe", .kind = TarEntry::kFifo},
       "unsupported archive entry type 54 for \"tarn/pipe\" (regular files and directories "
       "only)"},
  };
  // Each bad entry follows a valid SKILL.md, and the tree check shows that the earlier entry stays
  // written while nothing appears outside dest. Names that only begin with .., like ..tarn and
  // tarn/..hidden, are refused as escapes too. tarn/../other resolves to other and so fails the
  // tarn/ check instead, as does tarnish/, which shares only the leading characters.
  for (const auto& c : cases) {
    ScratchDir scratch;
    auto extracted =
        extractEntries(scratch, {{.name = "tarn/SKILL.md", .content = "# tarn\n"}, c.entry});
    ASSERT_FALSE(extracted) << c.entry.name;
    EXPECT_EQ(extracted.error().message(), c.error);
    // Nothing was written anywhere but the destination.
    EXPECT_EQ(
        tree(scratch.Path()),
        (std::vector<std::string>{"dest/", "dest/tarn/", "dest/tarn/SKILL.md", "skill.tar.gz"}))
        << c.entry.name;
  }
}

TEST(SkillExtractTest, FilesOverEightMebibytesAreRefusedNotShortened) {
  ScratchDir at_limit;
  // An entry of exactly kMaxSkillFile bytes is kept at full size; one byte more fails the whole
  // extraction and leaves no partial file behind.
  auto ok = extractEntries(at_limit, {{.name = "tarn/big", .zero_size = kMaxSkillFile}});
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(std::filesystem::file_size(at_limit.Join("dest/tarn/big")), kMaxSkillFile);

  ScratchDir over;
  auto refused = extractEntries(over, {{.name = "tarn/big", .zero_size = kMaxSkillFile + 1}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "archive entry \"tarn/big\" is larger than 8388608 bytes");
  EXPECT_FALSE(over.Exists("dest/tarn/big"));
}

TEST(SkillExtractTest, NotGzipAndMissingArchive) {
  ScratchDir scratch;
  // false makes MakeTar write an uncompressed tar, which is refused at the gzip header check.
  auto plain = extractEntries(scratch, {{.name = "tarn/SKILL.md", .content = "x"}}, false);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message(), "not a gzip archive: gzip: invalid header");

  // The failure message carries the path that could not be opened, followed by the system error
  // text.
  auto missing = extract(scratch.Join("none.tar.gz"), scratch.Join("dest"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "open " + scratch.Join("none.tar.gz") + ": No such file or directory");
}

}  // namespace
}  // namespace tarn::cmd::skillcmd
