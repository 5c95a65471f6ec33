#pragma once

// Certificates a test makes for its HTTPS servers: a private certificate authority, leaves it
// issues for a host, and self-signed leaves.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "core/error.h"

namespace tarn::testsupport {

struct TestCertificate {
  std::shared_ptr<X509> cert;
  std::shared_ptr<EVP_PKEY> key;

  // The certificate as PEM text.
  std::string PEM() const;
  // Its SHA-256 fingerprint, "AB:CD:..." as openssl x509 -fingerprint -sha256 prints it.
  std::string Fingerprint() const;
};

// A certificate authority (P-256, valid for a day) with the given common name.
Result<TestCertificate> MakeAuthority(const std::string& name);
// A leaf for host (an IP address or a DNS name, put in the subject alternative names), signed
// by issuer, or self-signed when issuer is null.
Result<TestCertificate> MakeLeaf(const std::string& host, const TestCertificate* issuer);

}  // namespace tarn::testsupport
