#pragma once

// Ed25519 key pairs for tests of signed releases, made and used with libcrypto directly (not
// through tarn's own loader), as a release engineer's openssl would.

#include <string>
#include <string_view>

namespace tarn::testsupport {

struct SigningKey {
  std::string private_pem;  // PKCS#8, as `openssl genpkey -algorithm ed25519` writes it
  std::string public_pem;   // as `openssl pkey -pubout` writes it

  // The base64 line of public_pem: the release key a build carries (TARN_RELEASE_PUBLIC_KEY).
  std::string ReleaseKey() const;
  // The raw 64-byte Ed25519 signature of data.
  std::string Sign(std::string_view data) const;
};

// A fresh key pair.
SigningKey NewSigningKey();
// The key pair of a PEM private key file. Both abort the test program on a libcrypto failure.
SigningKey ReadSigningKey(const std::string& private_pem_path);

}  // namespace tarn::testsupport
