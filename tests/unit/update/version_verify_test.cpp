/*
 * Checks the update command's version and checksum helpers. ensureV and SameVersion are tested on
 * how version strings are trimmed, given a v and compared; ExpectedDigest on which line of a
 * checksums list names an archive; and verifySHA256 on the digest comparison and the messages it
 * prints or returns.
 */
#include <gtest/gtest.h>

#include "cmd/updatecmd/verify.h"
#include "cmd/updatecmd/version.h"
#include "tests/support/tar_gz.h"

namespace tarn::cmd::updatecmd {
namespace {

TEST(UpdateVersionTest, EnsureVAndSameVersion) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"0.2.8", "v0.2.8"},     {" v0.2.8\n", "v0.2.8"}, {"", ""},
               {"dev", "dev"},          {"unknown", "unknown"},  {"\tdev ", "dev"},
               {"1.0-rc1", "v1.0-rc1"}, {"vv1", "vv1"}};
  for (const auto& c : cases) EXPECT_EQ(ensureV(c.in), c.want) << c.in;

  EXPECT_TRUE(SameVersion("v0.2.8", "0.2.8"));
  // The comparison disregards a lowercase v: dev equals vdev. vv1 does not equal 1, and the
  // uppercase V in V0.2.8 makes a different version.
  EXPECT_TRUE(SameVersion("dev", "vdev"));
  EXPECT_FALSE(SameVersion("v0.2.8", "v0.2.9"));
  EXPECT_FALSE(SameVersion("v0.2.8", "V0.2.8"));
  EXPECT_FALSE(SameVersion("vv1", "1"));
}

constexpr const char* kName = "linux-amd64-tarn-v0.2.8.tar.gz";

TEST(UpdateVerifyTest, ExpectedDigestTakesTheFirstExactTwoFieldLine) {
  struct Case {
    std::string sums;
    std::optional<std::string> want;
  } cases[] = {
      {"aaa  linux-amd64-tarn-v0.2.8.tar.gz\n", "aaa"},
      {"bbb  other.tar.gz\naaa\tlinux-amd64-tarn-v0.2.8.tar.gz\r\nccc  "
       "linux-amd64-tarn-v0.2.8.tar.gz\n",
       "aaa"},
      {"aaa *linux-amd64-tarn-v0.2.8.tar.gz\n", std::nullopt},
      {"aaa linux-amd64-tarn-v0.2.8.tar.gz extra\n", std::nullopt},
      {"aaa  linux-amd64-tarn-v0.2.8.tar.gz.sig\n", std::nullopt},
      {"   \n\n", std::nullopt},
      {"  ddd   linux-amd64-tarn-v0.2.8.tar.gz  ", "ddd"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectedDigest(c.sums, kName), c.want) << c.sums;
}

TEST(UpdateVerifyTest, DigestMustMatchExactly) {
  const std::string archive = "release bytes";
  const std::string digest = testsupport::Sha256Hex(archive);
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  output::CapturedStreams ok_io;
  auto ok = verifySHA256(ok_io.Streams(), archive, kName, digest + "  " + kName + "\n");
  EXPECT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok_io.Out(), "sha256 OK\n");

  output::CapturedStreams io;
  // The hex comparison is case-sensitive, so the uppercased digest is a mismatch. The message
  // lists the expected value, then the actual one.
  auto mismatch = verifySHA256(io.Streams(), archive, kName, upper + "  " + kName + "\n");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(), std::string("sha256 mismatch for ") + kName +
                                            "\n  expected " + upper + "\n  actual   " + digest);
  // A line in "*name" form is not an entry at all. The result is "no checksum entry" rather than a
  // mismatch.
  auto missing = verifySHA256(io.Streams(), archive, kName, digest + " *" + kName + "\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), std::string("no checksum entry for ") + kName);
  // Neither failure printed anything; only a match prints "sha256 OK".
  EXPECT_EQ(io.Out(), "");
}

}  // namespace
}  // namespace tarn::cmd::updatecmd
