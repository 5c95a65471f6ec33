// The skill's command reference: the committed skill/tarn/reference.md is what the binary
// generates, "skill reference" stays out of help and completion, and a release's skill archive
// carries the reference, which "skill install" puts beside SKILL.md.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/portal_fixture.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

// Reads a file of the source tree, given relative to TARN_SOURCE_DIR, whole and in binary mode so
// that line endings stay as committed. A file that cannot be opened yields an empty string, which
// the first test treats as the file being missing.
std::string referenceSourceFile(const std::string& relative) {
  std::ifstream in(std::string(TARN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "line 12: ..." of the first line where the two texts part, for a readable failure.
std::string referenceDifference(const std::string& committed, const std::string& generated) {
  std::istringstream a(committed), b(generated);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_b = static_cast<bool>(std::getline(b, lb));
    // Both sides ran out together, so every line matched. The texts, which the caller knows
    // differ, can then differ only in a trailing newline: "a\n" and "a" both read as the single
    // line "a".
    if (!more_a && !more_b) return "the texts differ only in their last newline";
    if (!more_a || !more_b || la != lb) {
      return "line " + std::to_string(line) + ": committed " +
             (more_a ? "\"" + la + "\"" : "<end>") + ", generated " +
             (more_b ? "\"" + lb + "\"" : "<end>");
    }
  }
}

// Compares the stdout of "tarn skill reference" byte for byte with the committed file. The
// emptiness check comes first so that a missing file gets its own message instead of a full
// difference.
TEST(SkillReference, CommittedFileIsWhatTheBinaryGenerates) {
  auto generated = RunTarn({.args = {"skill", "reference"}});
  ASSERT_EQ(generated.exit_code, 0) << generated.err;
  EXPECT_EQ(generated.err, "");
  std::string committed = referenceSourceFile("skill/tarn/reference.md");
  ASSERT_FALSE(committed.empty())
      << "skill/tarn/reference.md is missing: run scripts/skill-reference";
  // gtest builds the streamed message only when the check fails, so referenceDifference runs only
  // on texts that differ. Using == inside EXPECT_TRUE keeps the whole reference out of the failure
  // output, which names the first differing line instead.
  EXPECT_TRUE(committed == generated.out)
      << "skill/tarn/reference.md is out of date: run scripts/skill-reference and commit it ("
      << referenceDifference(committed, generated.out) << ")";
}

// Covers three ways of listing the skill subcommands: "--help", the help command, and shell
// completion of an empty word. Each must exit 0 and list "status", which shows the listing was
// printed, and none may mention "reference" anywhere.
TEST(SkillReference, StaysOutOfHelpAndCompletion) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"skill", "--help"}}, {{"help", "skill"}}, {{"__complete", "skill", ""}}};
  for (const auto& c : cases) {
    auto run = RunTarn({.args = c.args});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("status"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("reference"), std::string::npos) << run.out;
  }
}

TEST(SkillReference, ReleaseArchiveCarriesItAndInstallPutsItBesideTheSkill) {
  ScratchDir release("tarn-release-");
  auto packed = RunProgram(std::string(TARN_SOURCE_DIR) + "/scripts/release",
                           {.args = {"v0.9.1", release.Path(), TARN_BIN}});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;

  auto portal = PortalFixture::Start("127.0.0.148");
  ASSERT_TRUE(portal) << portal.error().message();
  (*portal)->Latest("v0.9.1\n");
  (*portal)->Skill(release.ReadFile("skill.tar.gz"));

  ScratchDir home("tarn-skill-home-");
  auto install = RunTarn({.args = {"skill", "install", "--dir", home.Join("skills")},
                          .env = {{"TARNCTL_PORTAL", (*portal)->URL()}},
                          .home = home.Path()});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  // The installed tarn directory holds these three entries and nothing else. The reference and
  // SKILL.md must equal the source tree's copies, and VERSION holds the tag given to the release
  // script.
  EXPECT_EQ(Listing(home.Join("skills/tarn")),
            (std::vector<std::string>{"SKILL.md", "VERSION", "reference.md"}));
  EXPECT_EQ(home.ReadFile("skills/tarn/reference.md"),
            referenceSourceFile("skill/tarn/reference.md"));
  EXPECT_EQ(home.ReadFile("skills/tarn/SKILL.md"), referenceSourceFile("skill/tarn/SKILL.md"));
  EXPECT_EQ(home.ReadFile("skills/tarn/VERSION"), "v0.9.1\n");
}

}  // namespace
}  // namespace tarn::testsupport
