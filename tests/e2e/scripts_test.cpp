// The developer scripts' own logic: the filter that shortens the output of the build and of
// ctest (it must never swallow a failure), the formatting check, the release layout and the demo.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/portal_fixture.h"
#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/signing_key.h"
#include "tests/support/sim_process.h"
#include "tests/support/tar_gz.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;

// Scripts are found under the source tree named by the TARN_SOURCE_DIR build definition, not under
// the build directory.
std::string Script(const std::string& name) {
  return std::string(TARN_SOURCE_DIR) + "/scripts/" + name;
}

// The filter as scripts/test and scripts/build run it when the output is not a terminal.
RunResult Progress(const std::string& mode, const std::string& input) {
  // tty=0 selects plain output lines; the ctest or ninja text comes in on standard input.
  return RunProgram("awk",
                    {.args = {"-v", "mode=" + mode, "-v", "tty=0", "-f", Script("progress.awk")},
                     .stdin_text = input});
}

// Passed results and Start lines fold into a "tests: run/total run, N failed" line. A failed or
// timed-out result keeps its own line and the output after it, up to the next Start line.
// Everything from the percentage summary on is kept whole.
TEST(ProgressFilter, TestRunKeepsFailuresWithTheirOutputAndTheSummary) {
  const std::string ctest = R"(Test project /src/build
      Start  1: Alpha.One
      Start  2: Alpha.Two
 1/4 Test  #1: Alpha.One ........................   Passed    0.01 sec
      Start  3: Beta.Three
 2/4 Test  #2: Alpha.Two ........................***Failed    0.02 sec
Running main() from gmock_main.cc
[ RUN      ] Alpha.Two
alpha_test.cpp:12: Failure
Expected equality of these values:

[  FAILED  ] Alpha.Two (0 ms)
      Start  4: Beta.Four
 3/4 Test  #3: Beta.Three .......................   Passed    0.01 sec
 4/4 Test  #4: Beta.Four ........................***Timeout 120.00 sec
[ RUN      ] Beta.Four

50% tests passed, 2 tests failed out of 4

Total Test time (real) = 120.05 sec

The following tests FAILED:
	  2 - Alpha.Two (Failed)
	  4 - Beta.Four (Timeout)
Errors while running CTest
)";
  RunResult r = Progress("test", ctest);
  // The filter itself exits 0 although two tests failed; only the kept text reports the failures.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"(tests: 1/4 run, 0 failed
tests: 2/4 run, 1 failed
 2/4 Test  #2: Alpha.Two ........................***Failed    0.02 sec
Running main() from gmock_main.cc
[ RUN      ] Alpha.Two
alpha_test.cpp:12: Failure
Expected equality of these values:

[  FAILED  ] Alpha.Two (0 ms)
tests: 3/4 run, 1 failed
tests: 4/4 run, 2 failed
 4/4 Test  #4: Beta.Four ........................***Timeout 120.00 sec
[ RUN      ] Beta.Four

50% tests passed, 2 tests failed out of 4

Total Test time (real) = 120.05 sec

The following tests FAILED:
	  2 - Alpha.Two (Failed)
	  4 - Beta.Four (Timeout)
Errors while running CTest
)");
}

// Twenty ninja steps, with a warning after step 7 and a failure at the end.
TEST(ProgressFilter, BuildKeepsDiagnosticsAndShowsTenthsOfTheWay) {
  std::string ninja;
  // A progress line comes at each tenth of the total. With 20 steps that is every second step,
  // from 2/20 at 10% up to 20/20 at 100%.
  for (int i = 1; i <= 20; ++i) {
    ninja +=
        "[" + std::to_string(i) + "/20] Building CXX object src/f" + std::to_string(i) + ".cpp.o\n";
    if (i == 7) ninja += "src/f7.cpp:3:9: warning: unused variable 'x'\n";
  }
  ninja += "FAILED: src/f20.cpp.o\nsrc/f20.cpp:1:1: error: expected declaration\n";
  RunResult r = Progress("build", ninja);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The warning after step 7 sits between the 6/20 and 8/20 lines, since step 7 itself prints
  // nothing. The FAILED line and its error follow the last step.
  EXPECT_EQ(r.out,
            "build: 2/20 steps (10%)\n"
            "build: 4/20 steps (20%)\n"
            "build: 6/20 steps (30%)\n"
            "src/f7.cpp:3:9: warning: unused variable 'x'\n"
            "build: 8/20 steps (40%)\n"
            "build: 10/20 steps (50%)\n"
            "build: 12/20 steps (60%)\n"
            "build: 14/20 steps (70%)\n"
            "build: 16/20 steps (80%)\n"
            "build: 18/20 steps (90%)\n"
            "build: 20/20 steps (100%)\n"
            "FAILED: src/f20.cpp.o\n"
            "src/f20.cpp:1:1: error: expected declaration\n");
}

// Files out of format under src, tests and fuzz are listed in sorted order, and other/ is never
// checked.
TEST(CheckFormat, ListsExactlyTheFilesOutOfFormatUnderTheCheckedFolders) {
  ScratchDir tree("tarn-format-");
  // Google style with 100 columns, so the three files with stray spaces are out of format and
  // good.cpp is not.
  tree.WriteFile(".clang-format", "BasedOnStyle: Google\nColumnLimit: 100\n");
  tree.WriteFile("src/good.cpp", "int main() { return 0; }\n");
  tree.WriteFile("src/deep/bad.h", "int  f( );\n");
  tree.WriteFile("tests/bad_test.cpp", "int g() {return 1;}\n");
  tree.WriteFile("fuzz/bad_fuzz.cc", "int h( ) { return 2; }\n");
  tree.WriteFile("other/ignored.cpp", "int  i( );\n");

  RunResult r = RunProgram(Script("check-format"), {.args = {tree.Path()}});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out,
            "check-format: these files are not formatted as clang-format-14 formats them:\n"
            "  fuzz/bad_fuzz.cc\n"
            "  src/deep/bad.h\n"
            "  tests/bad_test.cpp\n"
            "check-format: run scripts/check-format --fix (or clang-format-14 -i FILE) and "
            "commit the result\n");

  // --fix rewrites the listed files in place and leaves the file outside the checked folders as it
  // was.
  RunResult fixed = RunProgram(Script("check-format"), {.args = {"--fix", tree.Path()}});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
  EXPECT_EQ(tree.ReadFile("src/deep/bad.h"), "int f();\n");
  EXPECT_EQ(tree.ReadFile("other/ignored.cpp"), "int  i( );\n");

  RunResult clean = RunProgram(Script("check-format"), {.args = {tree.Path()}});
  EXPECT_EQ(clean.exit_code, 0) << clean.out << clean.err;
  // Four files pass now: good.cpp and the three fixed ones. other/ignored.cpp isn't counted.
  EXPECT_EQ(clean.out, "check-format: 4 files formatted as clang-format-14 formats them\n");
}

// A release signed with the build directory's test key, served as the portal serves it, is what
// tarn-signed-test (built with that key's public half) installs; without a key, nothing is signed.
TEST(ReleaseScript, SignsTheChecksumsThatABuildWithTheKeyAccepts) {
  // The release script takes a version without its v, an output directory and the binary to pack,
  // and writes dl/v<version>/ under that directory.
  ScratchDir out("tarn-release-");
  const std::string key_path = TARN_RELEASE_TEST_KEY;
  const testsupport::SigningKey key = testsupport::ReadSigningKey(key_path);
  RunResult signed_run = RunProgram(
      Script("release"),
      {.args = {"0.3.1", out.Path(), TARN_BIN}, .env = {{"RELEASE_SIGNING_KEY", key_path}}});
  ASSERT_EQ(signed_run.exit_code, 0) << signed_run.err;
  // With a key, the script also prints the -DTARN_RELEASE_PUBLIC_KEY value a build needs in order
  // to accept this signature.
  EXPECT_EQ(signed_run.out, "release v0.3.1 in " + out.Path() +
                                "\nsigned checksums.txt for tarn built with "
                                "-DTARN_RELEASE_PUBLIC_KEY=" +
                                key.ReleaseKey() + "\n");
  const std::string release = out.Join("dl/v0.3.1");
  const std::string archive = "linux-amd64-tarn-v0.3.1.tar.gz";
  // Signed, the release folder holds exactly the archive, skill.tar.gz, checksums.txt and its
  // .sig, listed in sorted order.
  EXPECT_EQ(
      testsupport::Listing(release),
      (std::vector<std::string>{"checksums.txt", "checksums.txt.sig", archive, "skill.tar.gz"}));
  const std::string skill = out.ReadFile("skill.tar.gz");
  EXPECT_EQ(out.ReadFile("dl/v0.3.1/skill.tar.gz"), skill);
  const std::string sums = out.ReadFile("dl/v0.3.1/checksums.txt");
  // checksums.txt has one line per file: the sha256 hex, two spaces and the name. The archive
  // comes first, then the skill, whose bytes match the top-level skill.tar.gz.
  EXPECT_EQ(sums, testsupport::Sha256Hex(out.ReadFile("dl/v0.3.1/" + archive)) + "  " + archive +
                      "\n" + testsupport::Sha256Hex(skill) + "  skill.tar.gz\n");
  // openssl's own check of the signature, the raw 64 bytes over the list's exact bytes.
  const std::string public_pem = out.WriteFile("public.pem", key.public_pem);
  // An Ed25519 signature is 64 bytes; -rawin has openssl verify it over checksums.txt as it is,
  // not over a digest of it.
  EXPECT_EQ(out.ReadFile("dl/v0.3.1/checksums.txt.sig").size(), 64u);
  RunResult checked = RunProgram(
      "openssl",
      {.args = {"pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", public_pem, "-in",
                release + "/checksums.txt", "-sigfile", release + "/checksums.txt.sig"}});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;

  // tarn-sim serves the release output directory as the portal, the way a published release would
  // be fetched.
  auto portal = testsupport::SimProcess::Start({.address = "127.0.6.3", .portal = out.Path()});
  ASSERT_TRUE(portal) << portal.error().message();
  ScratchDir install("tarn-release-install-");
  const std::string exe = install.Join("tarn");
  // The update below reports this copy's resolved path, so the signed test binary from the build
  // is only ever run through a copy in the scratch directory.
  std::filesystem::copy_file(TARN_SIGNED_TEST_BIN, exe);
  // TARNCTL_PORTAL points tarn at the simulator, and TMPDIR keeps its temporary files inside the
  // install directory.
  const std::map<std::string, std::string> env = {{"TARNCTL_PORTAL", (*portal)->GatewayURL()},
                                                  {"TMPDIR", install.Path()}};
  const std::string skills = install.Join("skills");
  RunResult skill_run =
      RunProgram(exe, {.args = {"skill", "install", "--dir", skills}, .env = env});
  EXPECT_EQ(skill_run.exit_code, 0) << skill_run.err;
  EXPECT_EQ(skill_run.out,
            "signature OK\nsha256 OK\n" + fmt::format("{:<40} installed v0.3.1\n", skills));
  EXPECT_EQ(install.ReadFile("skills/tarn/VERSION"), "v0.3.1\n");
  RunResult update = RunProgram(exe, {.args = {"update"}, .env = env});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  // The copied test binary reports its own version as unknown before the update.
  EXPECT_EQ(update.out, "downloading " + archive +
                            " ...\nsignature OK\nsha256 OK\ntarn unknown -> v0.3.1 (" +
                            std::filesystem::canonical(exe).string() + ")\n");

  // Released again without a key: the signature of the earlier run goes too.
  RunResult plain = RunProgram(Script("release"), {.args = {"0.3.1", out.Path(), TARN_BIN}});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, "release v0.3.1 in " + out.Path() + "\n");
  EXPECT_EQ(testsupport::Listing(release),
            (std::vector<std::string>{"checksums.txt", archive, "skill.tar.gz"}));

  // Given the public half instead of a private key, the script fails with status 1 and creates no
  // dl/v0.3.2.
  RunResult wrong = RunProgram(Script("release"), {.args = {"0.3.2", out.Path(), TARN_BIN},
                                                   .env = {{"RELEASE_SIGNING_KEY", public_pem}}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.err, "release: " + public_pem + " is not an Ed25519 private key in PEM form\n");
  EXPECT_FALSE(out.Exists("dl/v0.3.2"));
}

// Whether anything accepts TCP connections on address:port.
bool acceptsConnections(const std::string& address, int port) {
  // Any socket failure counts as no listener.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  // A connect that succeeds means something is listening; a refusal or any other error gives
  // false.
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
  ::close(fd);
  return connected;
}

// The demo on the binaries of this build (no setup, no build), its hosts on addresses of its
// own.
RunResult demo(const std::string& address_a, const std::string& address_b) {
  // The binaries are found beside TARN_SIM_BIN, and DEMO_PREBUILT with BUILD_DIR points the demo
  // at them. The two address variables place its two hosts, and the run is cut off after 60
  // seconds.
  const std::string build_dir = std::filesystem::path(TARN_SIM_BIN).parent_path().string();
  return RunProgram(Script("demo"), {.env = {{"DEMO_PREBUILT", "1"},
                                             {"BUILD_DIR", build_dir},
                                             {"DEMO_ADDRESS", address_a},
                                             {"DEMO_ADDRESS_B", address_b}},
                                     .timeout = std::chrono::seconds(60)});
}

// The demo logs in to both hosts, lists devices, reads telemetry, patches and diffs settings, runs
// a command and waits, and must leave port 9527 free on both addresses.
TEST(Demo, WalksThroughTheJobOnTwoHostsAndStopsThemAtTheEnd) {
  RunResult r = demo("127.0.41.2", "127.0.41.3");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each step's command line and a line only that step's success prints.
  for (const char* expected : {
           "\n$ printf '%s\\n' \"$PASSWORD\" | tarn auth login 127.0.41.2 --alias a --username "
           "demo --password-stdin\nLogged in as \"a\" (tarn-sim-2, TarnBox S8)\n",
           "\n$ printf '%s\\n' \"$PASSWORD\" | tarn auth login 127.0.41.3 --alias b --username "
           "demo --password-stdin\nLogged in as \"b\" (tarn-sim-3, TarnBox S8)\n",
           "\n$ tarn device ls --profile a,b --kind fan\nPROFILE  ID  ",
           "\nb        fan-8086:1001-i2c0-6c  fan   Fan 4  online  telemetry,settings\n",
           "\n$ tarn device telemetry fan-8086:1001-i2c0-69\nMETRIC         VALUE\n",
           "\n$ tarn device telemetry fan-8086:1001-i2c0-69 --history --limit 6\nTIME  ",
           "\n$ tarn device telemetry fan-8086:1001-i2c0-69 --history --plot\nfan_rpm        ",
           "\n$ tarn device settings patch fan-8086:1001-i2c0-69 --set mode=manual --set "
           "percent=55 "
           "--profile b\n",
           "\n$ tarn device settings diff fan-8086:1001-i2c0-69 --profile a,b\n"
           "KEY      a       b\n"
           "mode     policy  manual\n"
           "percent  40      55\n"
           "(exit status 1: the hosts differ)\n",
           "\n$ tarn device cmd bay-1 power-off --yes --wait --profile a,b\nprofile: a\n",
           "\nState:    succeeded\n",
           "\n$ tarn device status disk-sdb\nID:      disk-sdb\n",
           "\nState:   offline\n",
           "\n$ tarn device wait disk-sdb --for state=online --interval 250ms --timeout 30s "
           "--profile a,b\n"
           "a: disk-sdb met state=online (state=online)\n"
           "b: disk-sdb met state=online (state=online)\n",
           "\nNext, try it by hand.",
       }) {
    // The settings diff step prints exit status 1, yet the demo as a whole must still exit 0.
    EXPECT_THAT(r.out, HasSubstr(expected));
  }
  EXPECT_THAT(r.err, Not(HasSubstr("Error")));
  // Nothing accepting on 9527 after the demo shows that it stopped both simulators.
  EXPECT_FALSE(acceptsConnections("127.0.41.2", 9527)) << "the first simulator still runs";
  EXPECT_FALSE(acceptsConnections("127.0.41.3", 9527)) << "the second simulator still runs";
}

TEST(Demo, StopsTheFirstHostWhenTheSecondCannotStart) {
  // The second host's identity port is taken.
  auto taken = testsupport::FakeServer::Start("127.0.41.5", 9527);
  ASSERT_TRUE(taken) << taken.error().message();
  RunResult r = demo("127.0.41.4", "127.0.41.5");
  EXPECT_NE(r.exit_code, 0);
  // The first simulator did start and announce its identity port, and no tarn step ran after the
  // failure.
  EXPECT_THAT(r.out, HasSubstr("tarn-sim: identity on http://127.0.41.4:9527"));
  EXPECT_THAT(r.out, Not(HasSubstr("$ tarn")));
  // The demo's cleanup stopped the first simulator even though the demo exited with an error.
  EXPECT_FALSE(acceptsConnections("127.0.41.4", 9527)) << "the first simulator still runs";
}

}  // namespace
}  // namespace tarn
