// tarn skill install, update and status against a portal served by tarn-sim, with the agents'
// directories in a scratch home.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/portal_fixture.h"
#include "tests/support/signing_key.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::MakeTar;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::Sha256Hex;
using testsupport::SigningKey;
using testsupport::TarEntry;

// The archive the portal serves by default: a tarn/ directory entry, then SKILL.md and a VERSION
// naming v0.3.0. That is the same version StartPortal announces as latest, so a fresh install ends
// up-to-date.
const std::vector<TarEntry> kSkill = {{.name = "tarn/", .kind = TarEntry::kDir},
                                      {.name = "tarn/SKILL.md", .content = "# tarn v0.3.0\n"},
                                      {.name = "tarn/VERSION", .content = "v0.3.0\n"}};

// Rows of cells aligned as tarn's tables are: columns two blanks apart, the last unpadded.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  // Each column's width is the longest cell in that column over all rows, header included. Every
  // cell but the last is padded on the right to that width plus two. For example,
  // {{"AB","X"},{"C","Y"}} gives widths 2 and 1 and the text "AB  X\nC   Y\n". rows must not be
  // empty, and no row may be longer than the first.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i + 1 < row.size(); ++i) out += fmt::format("{:<{}}", row[i], widths[i] + 2);
    out += row.back() + "\n";
  }
  return out;
}

// Each test gets its own scratch home and TMPDIR. StartPortal must run before Skill, because Skill
// reads portal_'s URL and portal_ stays null until then.
class SkillTest : public ::testing::Test {
 protected:
  // Starts the portal fixture on the given address, announces v0.3.0 as the latest version and
  // serves kSkill as the skill archive. If the start fails, the ASSERT records a fatal failure and
  // returns from this helper only.
  void StartPortal(const char* address) {
    auto p = PortalFixture::Start(address);
    ASSERT_TRUE(p) << p.error().message();
    portal_ = std::move(*p);
    portal_->Latest("v0.3.0\n");
    portal_->Skill(MakeTar(kSkill));
  }
  // Prepends "skill" to the arguments and runs program_, so a test can switch binaries by
  // assigning program_. TARNCTL_PORTAL points at the fixture and TMPDIR at tmp_, which lets tests
  // check that no temporary file is left behind.
  RunResult Skill(std::vector<std::string> args) {
    args.insert(args.begin(), "skill");
    return RunProgram(program_,
                      {.args = std::move(args),
                       .env = {{"TARNCTL_PORTAL", portal_->URL()}, {"TMPDIR", tmp_.Path()}},
                       .home = home_.Path()});
  }
  // The skills directories the tests expect under the scratch home, one for each agent.
  std::string Claude() const { return home_.Join(".claude/skills"); }
  std::string Codex() const { return home_.Join(".agents/skills"); }

  // tarn, or tarn-signed-test for a build with a release key.
  std::string program_ = TARN_BIN;
  ScratchDir home_{"tarn-skill-home-"};
  ScratchDir tmp_{"tarn-skill-tmp-"};
  std::unique_ptr<PortalFixture> portal_;
};

TEST_F(SkillTest, InstallsForTheDetectedAgentOnceAndReports) {
  StartPortal("127.0.0.154");
  // A .claude directory holding only a settings file is enough to make claude the detected agent.
  // Status lists only its directory, and install never creates .agents.
  home_.WriteFile(".claude/settings.json", "{}");

  auto before = Skill({"status"});
  EXPECT_EQ(before.exit_code, 0) << before.err;
  EXPECT_EQ(before.out, table({{"DIRECTORY", "INSTALLED", "LATEST", "STATE"},
                               {Claude(), "-", "v0.3.0", "not-installed"}}));

  auto install = Skill({"install"});
  EXPECT_EQ(install.exit_code, 0) << install.err;
  // Install reports each directory padded to at least 40 columns, followed by the outcome:
  // "installed" here, because nothing was there before.
  EXPECT_EQ(install.out, fmt::format("{:<40} installed v0.3.0\n", Claude()));
  EXPECT_EQ(install.err, "");
  EXPECT_EQ(home_.ReadFile(".claude/skills/tarn/SKILL.md"), "# tarn v0.3.0\n");
  EXPECT_EQ(Listing(Claude() + "/tarn"), (std::vector<std::string>{"SKILL.md", "VERSION"}));
  // The install adds skills beside the existing settings.json and leaves that file in place. The
  // empty tmp_ shows the download left nothing in TMPDIR.
  EXPECT_EQ(Listing(home_.Join(".claude")), (std::vector<std::string>{"settings.json", "skills"}));
  EXPECT_FALSE(home_.Exists(".agents"));
  EXPECT_EQ(Listing(tmp_.Path()), std::vector<std::string>{});

  // Clearing the request log lets the next check show what an update at the latest version
  // fetches: only latest.txt, never the archive.
  portal_->ClearRequests();
  auto again = Skill({"update"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "skill already at v0.3.0 everywhere (use --force to reinstall)\n");
  EXPECT_EQ(portal_->Requested(), std::vector<std::string>{"/dl/latest.txt"});

  // --force reinstalls even at the same version and reports it as an upgrade from v0.3.0 to
  // v0.3.0.
  auto forced = Skill({"install", "--force"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(forced.out, fmt::format("{:<40} v0.3.0 -> v0.3.0\n", Claude()));

  // In JSON, the column the table heads LATEST is named "remote", and the keys print in
  // alphabetical order with two-space indentation.
  auto json = Skill({"status", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, "[\n  {\n    \"directory\": \"" + Claude() +
                          "\",\n    \"installed\": \"v0.3.0\",\n    \"remote\": \"v0.3.0\",\n"
                          "    \"state\": \"up-to-date\"\n  }\n]\n");
}

// Exercises target selection: agent detection, --agent with an unknown name, an explicit --agent
// codex, and --dir given together with --agent.
TEST_F(SkillTest, AgentAndDirOptionsChooseTheTargets) {
  StartPortal("127.0.0.155");
  struct Refused {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"install"},
       "Error: no agent skills directory detected (~/.claude or ~/.agents)\n"
       "use --agent claude|codex or --dir <path>\n"},
      {{"install", "--agent", "claude", "--agent", "gemini"},
       "Error: unknown --agent \"gemini\" (expected claude or codex)\n"},
  };
  // Both refusals exit 1 with an empty stdout. Without an agent directory in the home, install
  // needs --agent or --dir. An unknown --agent name is rejected even when it follows a valid one.
  for (const auto& r : refused) {
    auto run = Skill(r.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, r.err);
  }
  // Neither refusal contacts the portal, so options are checked before any request is made.
  EXPECT_EQ(portal_->Requested(), std::vector<std::string>{});

  // --agent codex installs under .agents/skills even though no .agents directory existed
  // beforehand.
  auto codex = Skill({"install", "--agent", "codex"});
  EXPECT_EQ(codex.exit_code, 0) << codex.err;
  EXPECT_EQ(codex.out, fmt::format("{:<40} installed v0.3.0\n", Codex()));
  EXPECT_EQ(home_.ReadFile(".agents/skills/tarn/VERSION"), "v0.3.0\n");

  // The second path alone runs past 40 characters, so it gets no padding. That is why the expected
  // text formats it with plain {}: the path is followed by a single space.
  std::string opt = home_.Join("opt/skills");
  std::string other = home_.Join("a-directory-whose-path-is-long-enough/skills");
  // --dir takes a comma-separated list, and here it decides the targets even with --agent claude
  // given: .claude is never created and opt holds only skills.
  auto dirs = Skill({"update", "--dir", opt + "," + other, "--agent", "claude"});
  EXPECT_EQ(dirs.exit_code, 0) << dirs.err;
  EXPECT_EQ(dirs.out, fmt::format("{:<40} installed v0.3.0\n{} installed v0.3.0\n", opt, other));
  EXPECT_FALSE(home_.Exists(".claude"));
  EXPECT_EQ(Listing(home_.Join("opt")), std::vector<std::string>{"skills"});
}

TEST_F(SkillTest, UpdatesOutdatedSkillsAndReportsStatusOffline) {
  StartPortal("127.0.0.156");
  // Claude's copy has no VERSION file, so status shows its version as unknown and outdated.
  // Codex's v0.2.0 is also outdated. removed.md shows that an update replaces the tarn directory
  // rather than merging into it.
  home_.WriteFile(".claude/skills/tarn/SKILL.md", "# no version file\n");
  home_.WriteFile(".agents/skills/tarn/SKILL.md", "# old\n");
  home_.WriteFile(".agents/skills/tarn/VERSION", "v0.2.0\n");
  home_.WriteFile(".agents/skills/tarn/removed.md", "dropped by the update");

  auto before = Skill({"status"});
  EXPECT_EQ(before.out, table({{"DIRECTORY", "INSTALLED", "LATEST", "STATE"},
                               {Claude(), "unknown", "v0.3.0", "outdated"},
                               {Codex(), "v0.2.0", "v0.3.0", "outdated"}}));

  auto update = Skill({"update"});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  // A directory with an unknown version is reported as "installed v0.3.0", while one with a known
  // version is reported as old -> new.
  EXPECT_EQ(update.out,
            fmt::format("{:<40} installed v0.3.0\n{:<40} v0.2.0 -> v0.3.0\n", Claude(), Codex()));
  EXPECT_EQ(Listing(Codex() + "/tarn"), (std::vector<std::string>{"SKILL.md", "VERSION"}));

  // VERSION is set back to v0.2.0 before the simulator stops. Offline, status still exits 0 with
  // no error and reads INSTALLED from each VERSION. It shows LATEST as unreachable and STATE as
  // installed, without judging which copy is outdated.
  home_.WriteFile(".agents/skills/tarn/VERSION", "v0.2.0\n");
  portal_->Sim().Stop();
  auto offline = Skill({"status"});
  EXPECT_EQ(offline.exit_code, 0) << offline.err;
  EXPECT_EQ(offline.err, "");
  EXPECT_EQ(offline.out, table({{"DIRECTORY", "INSTALLED", "LATEST", "STATE"},
                                {Claude(), "v0.3.0", "unreachable", "installed"},
                                {Codex(), "v0.2.0", "unreachable", "installed"}}));
  auto yaml = Skill({"status", "-o", "yaml"});
  EXPECT_EQ(yaml.out, "- directory: " + Claude() +
                          "\n  installed: v0.3.0\n  remote: unreachable\n  state: installed\n"
                          "- directory: " +
                          Codex() +
                          "\n  installed: v0.2.0\n  remote: unreachable\n  state: installed\n");

  // Install cannot go on without the latest version, so it exits 1. Only the prefix of the message
  // is checked, because the rest is the connection error.
  auto install = Skill({"install"});
  EXPECT_EQ(install.exit_code, 1);
  EXPECT_TRUE(install.err.starts_with("Error: resolve latest version: Get \"" + portal_->URL() +
                                      "/dl/latest.txt\": "))
      << install.err;
}

TEST_F(SkillTest, RefusedArchiveLeavesTheInstalledSkillAndNoTemporaryFiles) {
  StartPortal("127.0.0.157");
  home_.WriteFile(".claude/skills/tarn/SKILL.md", "# old\n");
  home_.WriteFile(".claude/skills/tarn/VERSION", "v0.2.0\n");
  // Each case swaps the served archive for one that install must refuse: an entry climbing out of
  // the destination, a symlink entry, an archive without tarn/SKILL.md, and a plain tar that is
  // not gzipped. The error is wrapped as "install into <dir>: ...".
  struct Case {
    std::string archive;
    std::string error;
  } cases[] = {
      {MakeTar({{.name = "tarn/SKILL.md", .content = "# evil\n"},
                {.name = "tarn/../../x", .content = "escaped"}}),
       "archive entry escapes destination: \"tarn/../../x\""},
      {MakeTar({{.name = "tarn/SKILL.md", .content = "# evil\n"},
                {.name = "tarn/link", .kind = TarEntry::kSymlink, .link = "/etc"}}),
       "unsupported archive entry type 50 for \"tarn/link\" (regular files and directories "
       "only)"},
      {MakeTar({{.name = "tarn/VERSION", .content = "v0.3.0\n"}}),
       "archive layout unexpected: tarn/SKILL.md missing"},
      {MakeTar(kSkill, /*gzip=*/false), "not a gzip archive: gzip: invalid header"},
  };
  // After each refusal, the old SKILL.md is still in place, and nothing extra appears under
  // .claude, its skills directory, TMPDIR or the home.
  for (const auto& c : cases) {
    portal_->Skill(c.archive);
    auto install = Skill({"install"});
    EXPECT_EQ(install.exit_code, 1);
    EXPECT_EQ(install.out, "");
    EXPECT_EQ(install.err, "Error: install into " + Claude() + ": " + c.error + "\n");
    EXPECT_EQ(home_.ReadFile(".claude/skills/tarn/SKILL.md"), "# old\n");
    EXPECT_EQ(Listing(home_.Join(".claude")), std::vector<std::string>{"skills"});
    EXPECT_EQ(Listing(Claude()), std::vector<std::string>{"tarn"});
    EXPECT_EQ(Listing(tmp_.Path()), std::vector<std::string>{});
    EXPECT_EQ(Listing(home_.Path()), std::vector<std::string>{".claude"});
  }
}

// tarn-signed-test, built with the public half of the build directory's test release key: the
// skill archive counts only with its line in the latest release's signed checksums.
TEST_F(SkillTest, ABuildWithAReleaseKeyInstallsOnlyASkillItsKeySigned) {
  // Switches to the binary built with the test release key, which fetches and verifies the
  // release's checksums and signature before installing. The private key is read from the build
  // directory so the test can sign lists.
  StartPortal("127.0.6.2");
  program_ = TARN_SIGNED_TEST_BIN;
  const SigningKey key = ReadSigningKey(TARN_RELEASE_TEST_KEY);
  home_.WriteFile(".claude/skills/tarn/SKILL.md", "# old\n");
  home_.WriteFile(".claude/skills/tarn/VERSION", "v0.2.0\n");
  // Made once: two archives of the same entries need not be the same bytes.
  const std::string skill = MakeTar(kSkill);
  portal_->Skill(skill);
  // The list gives, two spaces apart, each file's digest and name; the skill's line carries the
  // real SHA-256 of the one archive being served.
  const std::string sums =
      "0000  linux-amd64-tarn-v0.3.0.tar.gz\n" + Sha256Hex(skill) + "  skill.tar.gz\n";
  const std::string other_skill = MakeTar({{.name = "tarn/SKILL.md", .content = "# evil\n"}});
  const std::string url = portal_->URL();
  // sums and sig set to nullopt mean that file is not published. out is what install prints before
  // it fails. The cases follow the order of the checks: checksums fetched, then the signature
  // fetched, then verified with the built-in key, then the skill's entry looked up, then its
  // digest compared. "signature OK" is printed only after verification passes.
  struct Case {
    const char* what;
    std::optional<std::string> sums, sig;  // none: not published
    std::string out, err;
  } cases[] = {
      {"no checksums", std::nullopt, std::nullopt, "",
       "Error: GET " + url + "/dl/v0.3.0/checksums.txt: 404 Not Found\n"},
      {"no signature", sums, std::nullopt, "",
       "Error: fetching the signature for v0.3.0: GET " + url +
           "/dl/v0.3.0/checksums.txt.sig: 404 Not Found\n"},
      {"another key's signature", sums, NewSigningKey().Sign(sums), "",
       "Error: checksums.txt.sig for v0.3.0: signature does not verify with the built-in "
       "release key\n"},
      {"a list without the skill", "0000  linux-amd64-tarn-v0.3.0.tar.gz\n",
       key.Sign("0000  linux-amd64-tarn-v0.3.0.tar.gz\n"), "signature OK\n",
       "Error: no checksum entry for skill.tar.gz\n"},
      {"a skill changed after signing",
       "0000  linux-amd64-tarn-v0.3.0.tar.gz\n" + Sha256Hex(other_skill) + "  skill.tar.gz\n",
       key.Sign("0000  linux-amd64-tarn-v0.3.0.tar.gz\n" + Sha256Hex(other_skill) +
                "  skill.tar.gz\n"),
       "signature OK\n",
       "Error: sha256 mismatch for skill.tar.gz\n  expected " + Sha256Hex(other_skill) +
           "\n  actual   " + Sha256Hex(skill) + "\n"},
  };
  // Both release files are removed before each case, so files published for one case never carry
  // over into the next.
  for (const auto& c : cases) {
    portal_->RemoveReleaseFile("v0.3.0", "checksums.txt");
    portal_->RemoveReleaseFile("v0.3.0", "checksums.txt.sig");
    if (c.sums) portal_->ReleaseFile("v0.3.0", "checksums.txt", *c.sums);
    if (c.sig) portal_->ReleaseFile("v0.3.0", "checksums.txt.sig", *c.sig);
    auto install = Skill({"install"});
    EXPECT_EQ(install.exit_code, 1) << c.what;
    EXPECT_EQ(install.out, c.out) << c.what;
    EXPECT_EQ(install.err, c.err) << c.what;
    EXPECT_EQ(home_.ReadFile(".claude/skills/tarn/SKILL.md"), "# old\n") << c.what;
    EXPECT_EQ(Listing(Claude()), std::vector<std::string>{"tarn"}) << c.what;
    EXPECT_EQ(Listing(tmp_.Path()), std::vector<std::string>{}) << c.what;
  }

  // With a list that names the skill's true digest and is signed by the built-in key, install
  // succeeds. The request log shows the order: latest version, archive, checksums, signature.
  portal_->ReleaseFile("v0.3.0", "checksums.txt", sums);
  portal_->ReleaseFile("v0.3.0", "checksums.txt.sig", key.Sign(sums));
  portal_->ClearRequests();
  auto install = Skill({"install"});
  EXPECT_EQ(install.exit_code, 0) << install.err;
  EXPECT_EQ(install.out,
            "signature OK\nsha256 OK\n" + fmt::format("{:<40} v0.2.0 -> v0.3.0\n", Claude()));
  EXPECT_EQ(install.err, "");
  EXPECT_EQ(portal_->Requested(),
            (std::vector<std::string>{"/dl/latest.txt", "/skill.tar.gz", "/dl/v0.3.0/checksums.txt",
                                      "/dl/v0.3.0/checksums.txt.sig"}));
  EXPECT_EQ(home_.ReadFile(".claude/skills/tarn/SKILL.md"), "# tarn v0.3.0\n");
  EXPECT_EQ(Listing(tmp_.Path()), std::vector<std::string>{});

  // A build without a key asks for neither, as before.
  program_ = TARN_BIN;
  // The plain binary given --force reinstalls while fetching only the latest version and the
  // archive.
  portal_->ClearRequests();
  auto plain = Skill({"install", "--force"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, fmt::format("{:<40} v0.3.0 -> v0.3.0\n", Claude()));
  EXPECT_EQ(portal_->Requested(), (std::vector<std::string>{"/dl/latest.txt", "/skill.tar.gz"}));
}

}  // namespace
}  // namespace tarn::testsupport
