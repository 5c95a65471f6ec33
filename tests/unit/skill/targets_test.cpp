/*
 * Checks how skill install targets are chosen. It covers the fixed claude and codex directories
 * under a home, which of them are detected from an existing agent directory, how --agent and --dir
 * requests resolve, and what version an installed skill reports.
 */
#include "cmd/skillcmd/targets.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace tarn::cmd::skillcmd {
namespace {

using testsupport::ScratchDir;

TEST(SkillTargetsTest, KnownAndDetectedAgents) {
  EXPECT_TRUE(knownTargets("").empty());
  ScratchDir home;
  // A trailing slash on home does not double in the result, and claude comes before codex.
  auto known = knownTargets(home.Path() + "/");
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(known[0], std::pair(std::string("claude"), home.Path() + "/.claude/skills"));
  EXPECT_EQ(known[1], std::pair(std::string("codex"), home.Path() + "/.agents/skills"));

  EXPECT_TRUE(detectTargets(home.Path()).empty());
  home.WriteFile(".agents/config", "");
  EXPECT_EQ(detectTargets(home.Path()), std::vector<std::string>{home.Path() + "/.agents/skills"});
  home.WriteFile(".claude/settings.json", "{}");
  // Detection goes by the .claude and .agents directories and keeps claude first, even though
  // .agents was created earlier.
  EXPECT_EQ(
      detectTargets(home.Path()),
      (std::vector<std::string>{home.Path() + "/.claude/skills", home.Path() + "/.agents/skills"}));
}

TEST(SkillTargetsTest, ResolveTargets) {
  ScratchDir home;
  home.WriteFile(".claude/settings.json", "{}");
  const std::string h = home.Path();
  struct Case {
    std::string home;
    std::vector<std::string> agents, dirs;
    std::vector<std::string> want;
    std::string error;
  } cases[] = {
      {h, {"codex"}, {"/opt/skills", "rel/skills"}, {"/opt/skills", "rel/skills"}, ""},
      {h, {"codex", "claude"}, {}, {h + "/.agents/skills", h + "/.claude/skills"}, ""},
      {h, {}, {}, {h + "/.claude/skills"}, ""},
      {h, {"claude", "gemini"}, {}, {}, "unknown --agent \"gemini\" (expected claude or codex)"},
      {"", {"claude"}, {}, {}, "unknown --agent \"claude\" (expected claude or codex)"},
      {h + "/nowhere",
       {},
       {},
       {},
       "no agent skills directory detected (~/.claude or ~/.agents)\n"
       "use --agent claude|codex or --dir <path>"},
      {"",
       {},
       {},
       {},
       "no agent skills directory detected (~/.claude or ~/.agents)\n"
       "use --agent claude|codex or --dir <path>"},
  };
  // Explicit dirs win over agents and are returned as given, relative paths included. Agents keep
  // their requested order, and with neither, detection decides. One unknown agent fails the whole
  // call, and an empty home knows no agents at all, so even claude is unknown.
  for (const auto& c : cases) {
    auto got = resolveTargets(c.home, c.agents, c.dirs);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(SkillTargetsTest, InstalledVersion) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string want;
  } cases[] = {
      {{{"tarn/VERSION", " v0.2.8\n"}, {"tarn/SKILL.md", "#"}}, "v0.2.8"},
      {{{"tarn/VERSION", "v0.2.8"}}, "v0.2.8"},
      {{{"tarn/SKILL.md", "#"}}, "unknown"},
      {{{"tarn/VERSION/x", ""}, {"tarn/SKILL.md", "#"}}, "unknown"},
      {{{"tarn/VERSION", " \n"}, {"tarn/SKILL.md", "#"}}, ""},
      {{{"other/VERSION", "v1"}}, ""},
      {{}, ""},
  };
  // VERSION content is trimmed. A skill with no VERSION file, or with a directory in its place,
  // reports unknown. A whitespace-only VERSION, a missing tarn directory or a missing target
  // reports an empty string.
  for (const auto& c : cases) {
    ScratchDir target;
    for (const auto& [name, content] : c.files) target.WriteFile(name, content);
    EXPECT_EQ(installedVersion(target.Path()), c.want) << (c.files.empty() ? "" : c.files[0].first);
  }
  EXPECT_EQ(installedVersion("/nonexistent/skills"), "");
}

}  // namespace
}  // namespace tarn::cmd::skillcmd
