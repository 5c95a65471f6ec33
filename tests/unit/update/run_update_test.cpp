/*
 * Drives RunUpdate from start to finish against a FakeTransport standing in for a download portal
 * at kPortal, with the executable being a file in a scratch directory. The fixture wires the
 * factory's HTTP client, environment lookup and executable path to these fakes. Each test
 * registers latest.txt and release files, then sets the running version through Run. A release
 * lives under /dl/<version>/ as a linux-amd64 tar.gz plus checksums.txt, and the tests check the
 * printed text, the recorded requests and whether the executable's bytes changed. SignedUpdateTest
 * adds a release key, so checksums.txt.sig is also fetched and must verify.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cmd/updatecmd/update.h"
#include "tests/support/fake_transport.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/signing_key.h"
#include "tests/support/tar_gz.h"

namespace tarn::cmd::updatecmd {
namespace {

using testsupport::FakeTransport;
using testsupport::REST;
using testsupport::StringResponse;

constexpr const char* kPortal = "http://127.0.0.1:8080";

// A run of update against a fake portal, with the executable in a scratch directory.
class RunUpdateTest : public ::testing::Test {
 protected:
  RunUpdateTest() {
    exe_ = dir_.WriteFile("tarn", "old", 0755);
    // The bool is ignored, and each client gets fake_'s transport, so every request is served and
    // recorded by fake_.
    f_.HTTPClient = [this](bool) {
      return std::make_shared<const http::Client>(http::Client{fake_.Transport()});
    };
    f_.Getenv = [](std::string_view name) -> std::optional<std::string> {
      // The portal comes from the environment with a trailing slash. Expected URLs such as kPortal
      // + "/dl/latest.txt" have a single slash, so the joined URLs never contain a doubled one.
      if (name == "TARNCTL_PORTAL") return std::string(kPortal) + "/";
      return std::nullopt;
    };
    // Replacement targets the scratch file, so ReadFile("tarn") shows whether an install happened.
    f_.Executable = [this]() -> Result<std::string> { return exe_; };
  }

  void Latest(const std::string& text) {
    fake_.Register(REST("GET", std::string(kPortal) + "/dl/latest.txt"),
                   StringResponse(200, "text/plain", text));
  }
  // Publishes a release whose executable is `content`.
  void Release(const std::string& version, const std::string& content) {
    // The archive name embeds the version exactly as passed, for example
    // linux-amd64-tarn-v0.2.8.tar.gz.
    std::string name = "linux-amd64-tarn-" + version + ".tar.gz";
    std::string archive = testsupport::MakeTar({{.name = "bin/tarn", .content = content}});
    std::string dir = std::string(kPortal) + "/dl/" + version + "/";
    fake_.Register(REST("GET", dir + name), StringResponse(200, "application/gzip", archive));
    // A checksum line is hex digest, two spaces, archive name. This is the form ExpectedDigest
    // accepts in version_verify_test.
    fake_.Register(
        REST("GET", dir + "checksums.txt"),
        StringResponse(200, "text/plain", testsupport::Sha256Hex(archive) + "  " + name + "\n"));
  }
  // The running version is captured by value for this call. Output goes to the fixture's io_, so
  // text from several Run calls in one test accumulates.
  Result<void> Run(std::string current, UpdateOptions opts) {
    f_.Version = [current] { return current; };
    return RunUpdate(f_, opts, io_.Streams());
  }

  testsupport::ScratchDir dir_;
  std::string exe_;
  FakeTransport fake_;
  cmdutil::Factory f_;
  output::CapturedStreams io_;
};

// The cases show how the two versions are compared. A trailing newline in latest.txt is trimmed
// and a v is added. "dev" is never up to date. force does not change the check result. A newer
// current 0.3.0 still reports v0.2.8 as available, so only equality decides, not order.
TEST_F(RunUpdateTest, CheckOnlyReports) {
  struct Case {
    std::string current, latest;
    bool force;
    std::string want;
  } cases[] = {
      {"dev", "0.2.8\n", false, "tarn dev -> v0.2.8 available (run \"tarn update\")\n"},
      {"0.2.8", "0.2.8", false, "tarn v0.2.8 is up to date\n"},
      {"v0.2.8", "v0.2.8", true, "tarn v0.2.8 is up to date\n"},
      {"0.3.0", "v0.2.8", true, "tarn v0.3.0 -> v0.2.8 available (run \"tarn update\")\n"},
  };
  for (const auto& c : cases) {
    // A fresh fake per case keeps each latest.txt separate. f_.HTTPClient is rebound to it for
    // this iteration.
    FakeTransport fake;
    fake.Register(REST("GET", std::string(kPortal) + "/dl/latest.txt"),
                  StringResponse(200, "text/plain", c.latest));
    f_.HTTPClient = [&fake](bool) {
      return std::make_shared<const http::Client>(http::Client{fake.Transport()});
    };
    output::CapturedStreams io;
    f_.Version = [&c] { return c.current; };
    auto ran = RunUpdate(f_, {.check = true, .force = c.force}, io.Streams());
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_EQ(io.Out(), c.want) << c.current << " " << c.latest;
  }
  // The check mode reported in every case but never replaced the executable.
  EXPECT_EQ(dir_.ReadFile("tarn"), "old");
}

TEST_F(RunUpdateTest, CheckWithANamedVersionAsksNothing) {
  // With a named version, the check mode compares against that name and makes no request at all,
  // not even to latest.txt.
  auto ran = Run("0.2.8", {.check = true, .version = "v9.9.9"});
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(io_.Out(), "tarn v0.2.8 -> v9.9.9 available (run \"tarn update\")\n");
  EXPECT_TRUE(fake_.Requests().empty());
}

TEST_F(RunUpdateTest, UpToDateStopsBeforeDownloadingUnlessForced) {
  Latest("0.2.8");
  auto ran = Run("v0.2.8", {});
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(io_.Out(), "tarn v0.2.8 is already up to date (use --force to reinstall)\n");
  // The single request is latest.txt: being up to date stops the command before any download.
  EXPECT_EQ(fake_.Requests().size(), 1u);

  output::CapturedStreams forced;
  // The release is published under v0.2.8 while the option says "0.2.8". The download still hits
  // the v0.2.8 URLs, so the named version is given its v before the URL is built.
  Release("v0.2.8", "reinstalled");
  auto again = RunUpdate(f_, {.version = "0.2.8", .force = true}, forced.Streams());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(forced.Out(),
            "downloading linux-amd64-tarn-v0.2.8.tar.gz ...\n"
            "sha256 OK\n"
            "tarn v0.2.8 -> v0.2.8 (" +
                exe_ + ")\n");
  EXPECT_EQ(dir_.ReadFile("tarn"), "reinstalled");
}

// A named version older than the running one is installed as given; a downgrade is not refused.
TEST_F(RunUpdateTest, InstallsANamedOlderVersion) {
  Release("v0.1.4", "old release");
  auto ran = Run("0.2.8", {.version = "0.1.4"});
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(io_.Out(),
            "downloading linux-amd64-tarn-v0.1.4.tar.gz ...\n"
            "sha256 OK\n"
            "tarn v0.2.8 -> v0.1.4 (" +
                exe_ + ")\n");
  EXPECT_EQ(dir_.ReadFile("tarn"), "old release");
}

TEST_F(RunUpdateTest, ErrorsOfThePortalEndTheCommandUnchanged) {
  fake_.Register(REST("GET", std::string(kPortal) + "/dl/latest.txt"),
                 StringResponse(503, "text/plain", ""));
  auto ran = Run("0.2.8", {});
  ASSERT_FALSE(ran);
  // The portal's status becomes the error text, prefixed with the step, and nothing is printed to
  // Out.
  EXPECT_EQ(ran.error().message(), "resolve latest version: GET " + std::string(kPortal) +
                                       "/dl/latest.txt: 503 Service Unavailable");
  EXPECT_EQ(io_.Out(), "");

  // A version whose name would climb out of its release directory stays one path segment.
  fake_.Register(
      REST("GET", std::string(kPortal) + "/dl/v..%2F..%2Fx/linux-amd64-tarn-v..%2F..%2Fx.tar.gz"),
      StringResponse(404, "text/plain", ""));
  auto escaped = Run("0.2.8", {.version = "../../x"});
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error().message(), "GET " + std::string(kPortal) +
                                           "/dl/v..%2F..%2Fx/linux-amd64-tarn-v..%2F..%2Fx.tar.gz: "
                                           "404 Not Found");
  EXPECT_EQ(dir_.ReadFile("tarn"), "old");
}

// A build with a release key: the checksums list counts only with its signature.
class SignedUpdateTest : public RunUpdateTest {
 protected:
  SignedUpdateTest() {
    // Setting release_key is what makes the update fetch and check checksums.txt.sig. Subclasses
    // still override the version through Run.
    f_.release_key = key_.ReleaseKey();
    f_.Version = [] { return std::string("0.2.8"); };
  }
  // The names in the executable's directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Publishes a release of `content` with the list `sums` (the right one when empty) and, when
  // set, the signature file's bytes.
  void Publish(const std::string& version, const std::string& content,
               std::optional<std::string> sig, std::string sums = "") {
    std::string name = "linux-amd64-tarn-" + version + ".tar.gz";
    std::string archive = testsupport::MakeTar({{.name = "bin/tarn", .content = content}});
    // An empty sums means the correct list for this archive, so a test can pass a wrong list
    // explicitly.
    if (sums.empty()) sums = testsupport::Sha256Hex(archive) + "  " + name + "\n";
    std::string dir = std::string(kPortal) + "/dl/" + version + "/";
    fake_.Register(REST("GET", dir + name), StringResponse(200, "application/gzip", archive));
    fake_.Register(REST("GET", dir + "checksums.txt"), StringResponse(200, "text/plain", sums));
    // Without a signature nothing is registered for checksums.txt.sig, and the calling test
    // decides what that URL returns.
    if (sig) {
      fake_.Register(REST("GET", dir + "checksums.txt.sig"),
                     StringResponse(200, "application/octet-stream", *sig));
    }
  }

  testsupport::SigningKey key_ = testsupport::NewSigningKey();
};

TEST_F(SignedUpdateTest, InstallsAReleaseWhoseChecksumsAreSigned) {
  std::string archive = testsupport::MakeTar({{.name = "bin/tarn", .content = "signed"}});
  std::string sums = testsupport::Sha256Hex(archive) + "  linux-amd64-tarn-v0.2.9.tar.gz\n";
  // The signature covers exactly the bytes served as checksums.txt.
  Publish("v0.2.9", "signed", key_.Sign(sums), sums);
  auto ran = Run("0.2.8", {.version = "0.2.9"});
  ASSERT_TRUE(ran) << ran.error().message();
  // "signature OK" is printed before "sha256 OK", so the list is verified before any digest from
  // it is used.
  EXPECT_EQ(io_.Out(),
            "downloading linux-amd64-tarn-v0.2.9.tar.gz ...\n"
            "signature OK\n"
            "sha256 OK\n"
            "tarn v0.2.8 -> v0.2.9 (" +
                exe_ + ")\n");
  EXPECT_EQ(dir_.ReadFile("tarn"), "signed");
  // Three requests: archive, checksums.txt, then the signature. No latest.txt is requested because
  // the version is named.
  ASSERT_EQ(fake_.Requests().size(), 3u);
  EXPECT_EQ(fake_.Requests()[2].url, std::string(kPortal) + "/dl/v0.2.9/checksums.txt.sig");
}

TEST_F(SignedUpdateTest, RefusesBeforeTrustingAnyChecksumAndWritesNothing) {
  std::string archive = testsupport::MakeTar({{.name = "bin/tarn", .content = "evil"}});
  // right is the correct list for the archive, so every failure below comes from the signature
  // alone.
  std::string right = testsupport::Sha256Hex(archive) + "  linux-amd64-tarn-v0.3.0.tar.gz\n";
  const std::string refused =
      "checksums.txt.sig for v0.3.0: signature does not verify with the built-in release key";
  struct Case {
    const char* what;
    std::optional<std::string> sig;
    std::string want;
  } cases[] = {
      // The checksums are right for the archive, but signed as they were before a change.
      {"signed before tampering", key_.Sign("0000  linux-amd64-tarn-v0.3.0.tar.gz\n"), refused},
      {"signed by another key", testsupport::NewSigningKey().Sign(right), refused},
      {"an empty signature file", "",
       "checksums.txt.sig for v0.3.0: an Ed25519 signature is 64 bytes, not 0"},
      {"no signature", std::nullopt,
       "fetching the signature for v0.3.0: GET " + std::string(kPortal) +
           "/dl/v0.3.0/checksums.txt.sig: 404 Not Found"},
  };
  // Each case republishes v0.3.0 with its own signature and captures output separately.
  for (const auto& c : cases) {
    output::CapturedStreams io;
    Publish("v0.3.0", "evil", c.sig, right);
    if (!c.sig) {
      fake_.Register(REST("GET", std::string(kPortal) + "/dl/v0.3.0/checksums.txt.sig"),
                     StringResponse(404, "text/plain", ""));
    }
    auto ran = RunUpdate(f_, {.version = "0.3.0"}, io.Streams());
    ASSERT_FALSE(ran) << c.what;
    EXPECT_EQ(ran.error().message(), c.want) << c.what;
    // Only the download line appears: neither "signature OK" nor "sha256 OK" is printed in any
    // failing case.
    EXPECT_EQ(io.Out(), "downloading linux-amd64-tarn-v0.3.0.tar.gz ...\n") << c.what;
    EXPECT_EQ(dir_.ReadFile("tarn"), "old") << c.what;
    // Nothing new in the executable's directory: the refusal comes before any temporary file is
    // created.
    EXPECT_EQ(Names(), std::vector<std::string>{"tarn"}) << c.what;
  }
}

}  // namespace
}  // namespace tarn::cmd::updatecmd
