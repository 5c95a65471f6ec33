/*
 * Checks that TrustFromEnvironment takes the CA file and directory from CURL_CA_BUNDLE,
 * SSL_CERT_FILE and SSL_CERT_DIR through an injected lookup, and leaves insecure off in every
 * case.
 */
#include "app/trust.h"

#include <gtest/gtest.h>

#include <map>

namespace tarn::app {
namespace {

TEST(TrustTest, TheEnvironmentNamesTheTrustStoreAsForCurl) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string ca_file;
    std::string ca_path;
  } cases[] = {
      {"nothing set", {}, "", ""},
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", "/ca.pem"}}, "/ca.pem", ""},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", "/certs"}}, "", "/certs"},
      {"both", {{"SSL_CERT_FILE", "/ca.pem"}, {"SSL_CERT_DIR", "/certs"}}, "/ca.pem", "/certs"},
      {"CURL_CA_BUNDLE wins over both",
       {{"CURL_CA_BUNDLE", "/bundle.pem"}, {"SSL_CERT_FILE", "/ca.pem"}, {"SSL_CERT_DIR", "/c"}},
       "/bundle.pem",
       ""},
      {"empty is unset",
       {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", "/ca.pem"}, {"SSL_CERT_DIR", ""}},
       "/ca.pem",
       ""},
  };
  for (const auto& c : cases) {
    // The lookup reads only the case's map, so the real environment plays no part, and a missing
    // name gives nullopt, which is distinct from an empty value.
    auto tls = TrustFromEnvironment([&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    // A set CURL_CA_BUNDLE clears ca_path even though SSL_CERT_DIR is given, while an empty
    // CURL_CA_BUNDLE counts as unset, so SSL_CERT_FILE applies.
    EXPECT_EQ(tls.ca_file, c.ca_file) << c.name;
    EXPECT_EQ(tls.ca_path, c.ca_path) << c.name;
    EXPECT_FALSE(tls.insecure) << c.name;
  }
}

}  // namespace
}  // namespace tarn::app
