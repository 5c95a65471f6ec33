// tarn update against a portal served by tarn-sim: the real binary replaces a copy of itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/e2e/portal_fixture.h"
#include "tests/support/signing_key.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::MakeTar;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::Sha256Hex;
using testsupport::SigningKey;

// A shell script, so the installed replacement can be run and recognised by its output.
const std::string kNewTarn = "#!/bin/sh\necho new tarn here\n";

// Uses the version exactly as given, with its leading v. For example, "v0.2.8" gives
// "linux-amd64-tarn-v0.2.8.tar.gz".
std::string archiveName(const std::string& version) {
  return "linux-amd64-tarn-" + version + ".tar.gz";
}

// A release of kNewTarn whose checksums list is right; returns that list.
std::string publish(PortalFixture& portal, const std::string& version) {
  // Puts the binary at bin/tarn under a top-level versioned directory, next to a README.
  std::string archive =
      MakeTar({{.name = "tarn-" + version + "/", .kind = testsupport::TarEntry::kDir},
               {.name = "tarn-" + version + "/README.md", .content = "hi"},
               {.name = "tarn-" + version + "/bin/tarn", .content = kNewTarn}});
  // The first line is a decoy for another file, and the archive's real entry comes second, with
  // two spaces between digest and name. The signing test signs exactly this returned text.
  std::string sums =
      "0000  other.tar.gz\n" + Sha256Hex(archive) + "  " + archiveName(version) + "\n";
  portal.Release(version, archiveName(version), archive, sums);
  return sums;
}

// Each test calls StartPortal first, on its own loopback address. Update then runs the copied
// binary, or program_ when a test sets it.
class UpdateTest : public ::testing::Test {
 protected:
  // Copies source_ into install_/bin/tarn and keeps its bytes in original_. Tests then compare
  // byte for byte that a refused update changed nothing.
  void StartPortal(const char* address) {
    auto p = PortalFixture::Start(address);
    ASSERT_TRUE(p) << p.error().message();
    portal_ = std::move(*p);
    // A copy of the binary under test, which update may replace.
    std::filesystem::create_directories(install_.Join("bin"));
    std::filesystem::copy_file(source_, Exe());
    // Leaves both directories at 0755, so the permission test's other user can run the binary but
    // not write next to it.
    chmod(install_.Path().c_str(), 0755);
    chmod(install_.Join("bin").c_str(), 0755);
    original_ = install_.ReadFile("bin/tarn");
  }
  std::string Exe() const { return install_.Join("bin/tarn"); }
  RunResult Update(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), "update");
    options.args = std::move(args);
    // Trailing slashes of the portal base are dropped.
    options.env["TARNCTL_PORTAL"] = portal_->URL() + "//";
    // When program_ is empty, the copy at bin/tarn is run directly.
    return RunProgram(program_.empty() ? Exe() : program_, options);
  }

  // The binary copied into place: tarn, or tarn-signed-test for a build with a release key.
  std::string source_ = TARN_BIN;
  ScratchDir install_{"tarn-update-e2e-"};
  std::unique_ptr<PortalFixture> portal_;
  std::string original_;
  std::string program_;
};

TEST_F(UpdateTest, ChecksThenInstallsTheLatestRelease) {
  StartPortal("127.0.0.150");
  // Written without the v and with trailing whitespace. The expected output shows v0.2.8, so the
  // value is trimmed and given a v.
  portal_->Latest("0.2.8\n  ");
  publish(*portal_, "v0.2.8");

  auto check = Update({"--check"});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  // "unknown" is the version the binary under test reports for itself.
  EXPECT_EQ(check.out, "tarn unknown -> v0.2.8 available (run \"tarn update\")\n");
  EXPECT_EQ(check.err, "");
  // --check fetches only latest.txt and leaves the executable untouched.
  EXPECT_EQ(portal_->Requested(), std::vector<std::string>{"/dl/latest.txt"});
  EXPECT_EQ(install_.ReadFile("bin/tarn"), original_);

  // Started through a link: the file the link resolves to is replaced, the link stays.
  std::filesystem::create_symlink(Exe(), install_.Join("tarn-link"));
  program_ = install_.Join("tarn-link");
  // Clears the requests so the next Requested shows only this update's fetches.
  portal_->ClearRequests();
  auto update = Update({});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.out,
            "downloading linux-amd64-tarn-v0.2.8.tar.gz ...\n"
            "sha256 OK\n"
            "tarn unknown -> v0.2.8 (" +
                Exe() + ")\n");
  EXPECT_EQ(update.err, "");
  // Fetches come in this order: latest.txt, then the archive, then the checksums list.
  EXPECT_EQ(portal_->Requested(),
            (std::vector<std::string>{"/dl/latest.txt", "/dl/v0.2.8/" + archiveName("v0.2.8"),
                                      "/dl/v0.2.8/checksums.txt"}));
  EXPECT_EQ(install_.ReadFile("bin/tarn"), kNewTarn);
  struct stat st;
  ASSERT_EQ(stat(Exe().c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and leaves only the permission bits to compare.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(std::filesystem::is_symlink(install_.Join("tarn-link")));
  // bin holds only tarn, so no temporary file is left behind.
  EXPECT_EQ(Listing(install_.Join("bin")), std::vector<std::string>{"tarn"});

  auto replaced = RunProgram(Exe(), {});
  EXPECT_EQ(replaced.out, "new tarn here\n");
}

TEST_F(UpdateTest, NamedVersionIsFetchedFromItsOwnDirectory) {
  StartPortal("127.0.0.151");
  // latest.txt names another version, but --version skips it: the requests that follow hold no
  // /dl/latest.txt, and 0.1.4 gains its v.
  portal_->Latest("v0.2.8\n");
  publish(*portal_, "v0.1.4");
  auto update = Update({"--version", "0.1.4"});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.out,
            "downloading linux-amd64-tarn-v0.1.4.tar.gz ...\n"
            "sha256 OK\n"
            "tarn unknown -> v0.1.4 (" +
                Exe() + ")\n");
  EXPECT_EQ(portal_->Requested(), (std::vector<std::string>{"/dl/v0.1.4/" + archiveName("v0.1.4"),
                                                            "/dl/v0.1.4/checksums.txt"}));
  EXPECT_EQ(install_.ReadFile("bin/tarn"), kNewTarn);
}

TEST_F(UpdateTest, RefusedReleasesLeaveTheExecutableAsItWas) {
  StartPortal("127.0.0.152");
  std::string good = MakeTar({{.name = "bin/tarn", .content = kNewTarn}});
  std::string digest = Sha256Hex(good);
  std::string upper = digest;
  // v1.0.1's list carries the same digest in capitals. The expected mismatch error shows the
  // comparison is case-sensitive.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  portal_->Release("v1.0.1", archiveName("v1.0.1"), good,
                   upper + "  " + archiveName("v1.0.1") + "\n");
  portal_->Release("v1.0.2", archiveName("v1.0.2"), good,
                   digest + " *" + archiveName("v1.0.2") + "\n");
  // Places tarn at the archive root rather than under bin. The checksum passes, and the layout
  // check fails.
  std::string flat = MakeTar({{.name = "tarn", .content = kNewTarn}});
  portal_->Release("v1.0.3", archiveName("v1.0.3"), flat,
                   Sha256Hex(flat) + "  " + archiveName("v1.0.3") + "\n");
  // An uncompressed tar under a .tar.gz name. Its checksum matches, so the failure comes from
  // gzip.
  std::string plain = MakeTar({{.name = "bin/tarn", .content = kNewTarn}}, /*gzip=*/false);
  portal_->Release("v1.0.4", archiveName("v1.0.4"), plain,
                   Sha256Hex(plain) + "  " + archiveName("v1.0.4") + "\n");

  // out is what follows the downloading line. An empty out means the release was refused before
  // "sha256 OK".
  struct Case {
    std::string version;
    std::string out;
    std::string err;
  } cases[] = {
      {"v1.0.1", "",
       "Error: sha256 mismatch for " + archiveName("v1.0.1") + "\n  expected " + upper +
           "\n  actual   " + digest + "\n"},
      {"v1.0.2", "", "Error: no checksum entry for " + archiveName("v1.0.2") + "\n"},
      {"v1.0.3", "sha256 OK\n", "Error: archive layout unexpected: tarn binary not found\n"},
      {"v1.0.4", "sha256 OK\n", "Error: gzip: invalid header\n"},
      {"v0.9.9", "",
       "Error: GET " + portal_->URL() + "/dl/v0.9.9/" + archiveName("v0.9.9") +
           ": 404 Not Found\n"},
  };
  for (const auto& c : cases) {
    auto update = Update({"--version", c.version});
    EXPECT_EQ(update.exit_code, 1) << c.version;
    // Every case, even the 404 for the never-released v0.9.9, prints the downloading line first.
    EXPECT_EQ(update.out, "downloading " + archiveName(c.version) + " ...\n" + c.out) << c.version;
    EXPECT_EQ(update.err, c.err);
    EXPECT_EQ(install_.ReadFile("bin/tarn"), original_) << c.version;
    EXPECT_EQ(Listing(install_.Join("bin")), std::vector<std::string>{"tarn"}) << c.version;
  }
}

TEST_F(UpdateTest, WithoutPermissionItSuggestsSudoAndLeavesNothing) {
  StartPortal("127.0.0.153");
  portal_->Latest("0.2.8");
  publish(*portal_, "v0.2.8");
  // Runs the update as uid and gid 65534. The expected error relies on that user being unable to
  // write the 0755 bin directory.
  auto update = Update({}, {.uid = 65534, .gid = 65534});
  EXPECT_EQ(update.exit_code, 1);
  // Download and checksum both succeed before the replacement fails on permissions.
  EXPECT_EQ(update.out, "downloading linux-amd64-tarn-v0.2.8.tar.gz ...\nsha256 OK\n");
  EXPECT_EQ(update.err,
            "Error: no permission to replace " + Exe() + "\nre-run as: sudo tarn update\n");
  EXPECT_EQ(install_.ReadFile("bin/tarn"), original_);
  EXPECT_EQ(Listing(install_.Join("bin")), std::vector<std::string>{"tarn"});
}

TEST_F(UpdateTest, LeftoversOfInterruptedUpdatesGoAndNothingElse) {
  StartPortal("127.0.0.187");
  portal_->Latest("0.2.8");
  publish(*portal_, "v0.2.8");
  // A complete executable that an update killed before its rename left behind; one that a
  // running update still writes (it holds its lock); and names that are not tarn's to remove.
  ScratchDir elsewhere;
  const std::string outside = elsewhere.WriteFile("keep", "not tarn's");
  // A complete leftover with only digits after the prefix; the expected listing shows it removed.
  install_.WriteFile("bin/.tarn-update-1234567", original_, 0755);
  // This one is locked at 341 and must survive.
  install_.WriteFile("bin/.tarn-update-2345678", "being written", 0600);
  // A suffix with letters, and on the next line a name without the leading dot, are both kept.
  install_.WriteFile("bin/.tarn-update-12ab", "x", 0600);
  install_.WriteFile("bin/tarn-update-3456789", "x", 0600);
  // A link to a file outside; the link stays and its target is checked unchanged at 350.
  std::filesystem::create_symlink(outside, install_.Join("bin/.tarn-update-4567890"));
  int held = open(install_.Join("bin/.tarn-update-2345678").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The lock is held until the update ends, at 344.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  auto update = Update({});
  close(held);
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(install_.ReadFile("bin/tarn"), kNewTarn);
  EXPECT_EQ(Listing(install_.Join("bin")),
            (std::vector<std::string>{".tarn-update-12ab", ".tarn-update-2345678",
                                      ".tarn-update-4567890", "tarn", "tarn-update-3456789"}));
  EXPECT_EQ(elsewhere.ReadFile("keep"), "not tarn's");
}

// tarn-signed-test, built with the public half of the build directory's test release key.
TEST_F(UpdateTest, ABuildWithAReleaseKeyInstallsOnlyReleasesItsKeySigned) {
  // Must be set before StartPortal, which copies source_ into place.
  source_ = TARN_SIGNED_TEST_BIN;
  StartPortal("127.0.6.1");
  const SigningKey key = ReadSigningKey(TARN_RELEASE_TEST_KEY);
  portal_->Latest("0.2.8\n");
  // A fresh key that the signed build does not trust.
  const SigningKey other = NewSigningKey();
  const std::string refused = "signature does not verify with the built-in release key";
  using Signer = std::function<std::optional<std::string>(const std::string& sums)>;
  struct Case {
    std::string version;
    Signer sign;  // the signature file for the release's list; none: no checksums.txt.sig
    std::string err;
  } cases[] = {
      {"v0.2.5", [](const std::string&) { return std::nullopt; },
       "Error: fetching the signature for v0.2.5: GET " + portal_->URL() +
           "/dl/v0.2.5/checksums.txt.sig: 404 Not Found\n"},
      {"v0.2.6", [&](const std::string& sums) { return other.Sign(sums); },
       "Error: checksums.txt.sig for v0.2.6: " + refused + "\n"},
      // Signed, then the list was changed: the archive's line is right, the signature is not.
      {"v0.2.7", [&](const std::string&) { return key.Sign("0000  other.tar.gz\n"); },
       "Error: checksums.txt.sig for v0.2.7: " + refused + "\n"},
  };
  for (const auto& c : cases) {
    // publish returns the checksums list, which the case may sign. nullopt publishes no
    // checksums.txt.sig.
    if (auto sig = c.sign(publish(*portal_, c.version))) {
      portal_->ReleaseFile(c.version, "checksums.txt.sig", *sig);
    }
    auto update = Update({"--version", c.version});
    EXPECT_EQ(update.exit_code, 1) << c.version;
    // Signature failures come before "sha256 OK", so the signature is checked first; 394 shows the
    // order when both pass.
    EXPECT_EQ(update.out, "downloading " + archiveName(c.version) + " ...\n") << c.version;
    EXPECT_EQ(update.err, c.err);
    EXPECT_EQ(install_.ReadFile("bin/tarn"), original_) << c.version;
    EXPECT_EQ(Listing(install_.Join("bin")), std::vector<std::string>{"tarn"}) << c.version;
  }

  // Signs v0.2.8's list with the trusted key.
  portal_->ReleaseFile("v0.2.8", "checksums.txt.sig", key.Sign(publish(*portal_, "v0.2.8")));
  portal_->ClearRequests();
  auto update = Update({});
  EXPECT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.out,
            "downloading linux-amd64-tarn-v0.2.8.tar.gz ...\n"
            "signature OK\n"
            "sha256 OK\n"
            "tarn unknown -> v0.2.8 (" +
                Exe() + ")\n");
  EXPECT_EQ(update.err, "");
  // checksums.txt.sig is fetched after the list it signs.
  EXPECT_EQ(portal_->Requested(),
            (std::vector<std::string>{"/dl/latest.txt", "/dl/v0.2.8/" + archiveName("v0.2.8"),
                                      "/dl/v0.2.8/checksums.txt", "/dl/v0.2.8/checksums.txt.sig"}));
  EXPECT_EQ(install_.ReadFile("bin/tarn"), kNewTarn);
}

}  // namespace
}  // namespace tarn::testsupport
