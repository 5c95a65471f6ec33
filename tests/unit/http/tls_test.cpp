#include "http/tls.h"

#include <gtest/gtest.h>

namespace tarn::http {
namespace {

constexpr const char* kCanonical =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
    "89";

TEST(FingerprintTest, TypedFingerprintsReadAsTheCanonicalForm) {
  struct Case {
    const char* typed;
    const char* want;  // nullptr: an error
  } cases[] = {
      {kCanonical, kCanonical},
      {"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", kCanonical},
      {"ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:"
       "67:89",
       kCanonical},
      {"", nullptr},
      // 31 bytes: a SHA-1 or truncated paste is not a SHA-256 fingerprint.
      {"abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567", nullptr},
      {"abcdef0123456789abcdef0123456789abcdef0123456789abcdef012345678900", nullptr},
      {"zz:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:"
       "67:89",
       nullptr},
      {"sha256 Fingerprint=AB:CD", nullptr},
  };
  for (const auto& c : cases) {
    auto got = ParseFingerprint(c.typed);
    if (c.want == nullptr) {
      EXPECT_FALSE(got) << c.typed;
      continue;
    }
    ASSERT_TRUE(got) << c.typed << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.typed;
  }
}

TEST(FingerprintTest, FormatWritesUpperCasePairsJoinedByColons) {
  const unsigned char digest[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(FormatFingerprint(digest, sizeof digest), "00:0F:A0:FF");
}

TEST(CertificateErrorTest, FoundAnywhereInTheChainOnly) {
  Error inner("SSL certificate problem: unable to get local issuer certificate",
              CertificateErrorCode());
  EXPECT_TRUE(IsCertificateError(inner));
  EXPECT_TRUE(IsCertificateError(Error::Wrapf(inner, "Get \"https://h/\": {}")));
  EXPECT_FALSE(IsCertificateError(Error("Failed to connect to h port 443")));
  EXPECT_FALSE(IsCertificateError(Error("refused", std::make_error_code(std::errc::io_error))));
}

}  // namespace
}  // namespace tarn::http
