/*
 * Checks skill installation: finding the nearest existing directory for a path, and installInto,
 * which extracts an archive and puts its tarn directory into a target. The tests compare the whole
 * scratch tree afterwards, so created parents, replaced files and anything left over from a failed
 * attempt all show up.
 */
#include "cmd/skillcmd/installation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"
#include "tests/support/tar_gz.h"

namespace tarn::cmd::skillcmd {
namespace {

using testsupport::MakeTar;
using testsupport::ScratchDir;
using testsupport::TarEntry;

std::vector<std::string> installedTree(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = std::filesystem::relative(e.path(), dir).string();
    out.push_back(e.is_directory() ? rel + "/" : rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A minimal valid skill; tarn/SKILL.md is required, as the refused case without it shows.
const std::vector<TarEntry> kSkill = {{.name = "tarn/SKILL.md", .content = "# new\n"},
                                      {.name = "tarn/VERSION", .content = "v0.3.0\n"}};

TEST(SkillInstallationTest, ArchiveSafeParentIsTheNearestExistingDirectory) {
  ScratchDir scratch;
  scratch.WriteFile(".claude/settings.json", "{}");
  const std::string s = scratch.Path();
  // The path itself counts when it exists; otherwise the walk goes up to the nearest directory
  // that exists, down to / itself. The second argument is never returned here, because every case
  // has an existing ancestor.
  EXPECT_EQ(archiveSafeParent(s + "/.claude", "/var/tmp"), s + "/.claude");
  EXPECT_EQ(archiveSafeParent(s + "/.claude/skills", "/var/tmp"), s + "/.claude");
  EXPECT_EQ(archiveSafeParent(s + "/a/b/c", "/var/tmp"), s);
  EXPECT_EQ(archiveSafeParent("/", "/var/tmp"), "/");
}

TEST(SkillInstallationTest, InstallsIntoANewTargetCreatingItsParents) {
  ScratchDir scratch;
  std::string archive = scratch.WriteFile("skill.tar.gz", MakeTar(kSkill));
  std::string target = scratch.Join("home/.claude/skills");
  // Neither home/ nor anything below it exists beforehand; installInto creates the whole chain.
  auto installed = installInto(archive, target, scratch.Path());
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(
      installedTree(scratch.Path()),
      (std::vector<std::string>{"home/", "home/.claude/", "home/.claude/skills/",
                                "home/.claude/skills/tarn/", "home/.claude/skills/tarn/SKILL.md",
                                "home/.claude/skills/tarn/VERSION", "skill.tar.gz"}));
}

TEST(SkillInstallationTest, ReplacesTheWholeOldSkill) {
  ScratchDir scratch;
  std::string archive = scratch.WriteFile("skill.tar.gz", MakeTar(kSkill));
  scratch.WriteFile("skills/tarn/SKILL.md", "# old\n");
  scratch.WriteFile("skills/tarn/obsolete.md", "gone after the update");
  scratch.WriteFile("skills/other/SKILL.md", "another skill");
  // The old tarn directory is replaced as a whole, so obsolete.md disappears, while the sibling
  // skill in other/ is left untouched.
  auto installed = installInto(archive, scratch.Join("skills"), scratch.Path());
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installedTree(scratch.Join("skills")),
            (std::vector<std::string>{"other/", "other/SKILL.md", "tarn/", "tarn/SKILL.md",
                                      "tarn/VERSION"}));
  EXPECT_EQ(scratch.ReadFile("skills/tarn/SKILL.md"), "# new\n");
}

TEST(SkillInstallationTest, RefusedArchiveLeavesTheOldSkillAndNoStaging) {
  struct Case {
    std::vector<TarEntry> entries;
    std::string error;
  } cases[] = {
      {{{.name = "tarn/VERSION", .content = "v9\n"}},
       "archive layout unexpected: tarn/SKILL.md missing"},
      {{{.name = "tarn/SKILL.md", .content = "# evil\n"},
        {.name = "tarn/x", .kind = TarEntry::kSymlink, .link = "/"}},
       "unsupported archive entry type 50 for \"tarn/x\" (regular files and directories only)"},
  };
  // One archive is refused for the missing SKILL.md and one for the symlink. In both cases the
  // scratch tree, which is also installInto's third argument, ends exactly as it was before the
  // call: the old SKILL.md is intact and there are no extra files.
  for (const auto& c : cases) {
    ScratchDir scratch;
    std::string archive = scratch.WriteFile("skill.tar.gz", MakeTar(c.entries));
    scratch.WriteFile("skills/tarn/SKILL.md", "# old\n");
    auto installed = installInto(archive, scratch.Join("skills"), scratch.Path());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), c.error);
    EXPECT_EQ(installedTree(scratch.Path()),
              (std::vector<std::string>{"skill.tar.gz", "skills/", "skills/tarn/",
                                        "skills/tarn/SKILL.md"}));
    EXPECT_EQ(scratch.ReadFile("skills/tarn/SKILL.md"), "# old\n");
  }
}

}  // namespace
}  // namespace tarn::cmd::skillcmd
