/*
 * Checks fetching a release's checksum list and checking a file against it. FetchChecksums GETs
 * checksums.txt under the release directory. With a release key it then GETs checksums.txt.sig and
 * verifies it as a raw 64-byte Ed25519 signature over the list; with an empty key it never asks
 * for the signature. Errors name the version or the built-in key, and CheckSHA256 finds the named
 * file's line in a list and compares its digest with the SHA-256 of the data.
 */
#include "portal/checksums.h"

#include <gtest/gtest.h>

#include "tests/support/fake_transport.h"
#include "tests/support/signing_key.h"

namespace tarn::portal {
namespace {

using testsupport::FakeTransport;
using testsupport::REST;
using testsupport::StringResponse;

constexpr const char* kReleaseDir = "http://127.0.0.1:8080/dl/v0.2.8";
// Two entries in "digest  name" form; fetching does not look at whether the digests are real.
const std::string kList = "0123  linux-amd64-tarn-v0.2.8.tar.gz\n4567  skill.tar.gz\n";

class FetchChecksumsTest : public ::testing::Test {
 protected:
  // Serves the list and, when sig is given, its signature through the fake transport under the
  // release directory.
  void Publish(const std::string& list, std::optional<std::string> sig) {
    fake_.Register(REST("GET", std::string(kReleaseDir) + "/checksums.txt"),
                   StringResponse(200, "text/plain", list));
    if (sig) {
      fake_.Register(REST("GET", std::string(kReleaseDir) + "/checksums.txt.sig"),
                     StringResponse(200, "application/octet-stream", *sig));
    }
  }
  // Builds a portal client over the fake transport and fetches with a background context.
  Result<std::string> Fetch(const std::string& release_key) {
    Client portal(std::make_shared<const http::Client>(http::Client{fake_.Transport()}),
                  "http://127.0.0.1:8080");
    return FetchChecksums(portal, http::Context::Background(), kReleaseDir, "v0.2.8", release_key);
  }
  // Returns the URLs requested so far, in the order they were sent.
  std::vector<std::string> Asked() const {
    std::vector<std::string> urls;
    for (const auto& r : fake_.Requests()) urls.push_back(r.url);
    return urls;
  }

  // Each fixture gets a fresh key, so no test shares a signature with another.
  testsupport::SigningKey key_ = testsupport::NewSigningKey();
  FakeTransport fake_;
};

TEST_F(FetchChecksumsTest, WithoutAKeyNoSignatureIsAskedFor) {
  Publish(kList, std::nullopt);
  // With an empty key the list is returned as fetched, without any verification.
  auto list = Fetch("");
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(*list, kList);
  EXPECT_EQ(Asked(), std::vector<std::string>{std::string(kReleaseDir) + "/checksums.txt"});
}

TEST_F(FetchChecksumsTest, WithAKeyTheListNeedsItsSignature) {
  Publish(kList, key_.Sign(kList));
  // Blanks around the key, as a copied line may carry, do not matter.
  auto list = Fetch(" " + key_.ReleaseKey() + "\n");
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(*list, kList);
  // The list is fetched first and its signature second.
  EXPECT_EQ(Asked(), (std::vector<std::string>{std::string(kReleaseDir) + "/checksums.txt",
                                               std::string(kReleaseDir) + "/checksums.txt.sig"}));
}

TEST_F(FetchChecksumsTest, RefusesListsItsSignatureDoesNotCover) {
  // A changed list and a foreign signature give the same message, because verification cannot tell
  // them apart.
  const std::string refused =
      "checksums.txt.sig for v0.2.8: signature does not verify with the built-in release key";
  struct Case {
    const char* what;
    std::string list, sig, release_key, want;
  } cases[] = {
      {"tampered after signing", "89ab  linux-amd64-tarn-v0.2.8.tar.gz\n4567  skill.tar.gz\n",
       key_.Sign(kList), key_.ReleaseKey(), refused},
      {"signed by another key", kList, testsupport::NewSigningKey().Sign(kList), key_.ReleaseKey(),
       refused},
      {"a signature in base64", kList, std::string(88, 'Q'), key_.ReleaseKey(),
       "checksums.txt.sig for v0.2.8: an Ed25519 signature is 64 bytes, not 88"},
      {"a broken built-in key", kList, key_.Sign(kList), "MCowBQYDK2VwAyEA",
       "the built-in release key: not an Ed25519 public key"},
  };
  for (const auto& c : cases) {
    // Each case publishes its own list and signature before fetching.
    Publish(c.list, c.sig);
    auto list = Fetch(c.release_key);
    ASSERT_FALSE(list) << c.what;
    EXPECT_EQ(list.error().message(), c.want) << c.what;
  }
}

TEST_F(FetchChecksumsTest, AMissingSignatureIsRefused) {
  Publish(kList, std::nullopt);
  // The signature URL answers 404, and the error wraps the GET, the URL and the status under
  // "fetching the signature for".
  fake_.Register(REST("GET", std::string(kReleaseDir) + "/checksums.txt.sig"),
                 StringResponse(404, "text/plain", "404 page not found\n"));
  auto list = Fetch(key_.ReleaseKey());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "fetching the signature for v0.2.8: GET " +
                                        std::string(kReleaseDir) +
                                        "/checksums.txt.sig: 404 Not Found");
}

TEST(CheckSHA256Test, ComparesTheNamedLine) {
  // abc holds the SHA-256 of "abc", a standard test vector, and is the digest on the second line
  // of the list.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string list = "0000  skill.tar.gz.old\n" + abc + "  skill.tar.gz\n";
  EXPECT_TRUE(CheckSHA256("abc", "skill.tar.gz", list));
  // "abd" hashes differently, so the message lists the expected and actual digests with aligned
  // labels.
  auto mismatch = CheckSHA256("abd", "skill.tar.gz", list);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(),
            "sha256 mismatch for skill.tar.gz\n  expected " + abc +
                "\n  actual   a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9");
  // Names must match whole: "skill.tar" does not match "skill.tar.gz", just as "skill.tar.gz.old"
  // was not taken for "skill.tar.gz" above.
  auto missing = CheckSHA256("abc", "skill.tar", list);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no checksum entry for skill.tar");
}

}  // namespace
}  // namespace tarn::portal
