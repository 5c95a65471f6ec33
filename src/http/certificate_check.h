#pragma once

#include <optional>
#include <string>

#include "http/curl_api.h"
#include "http/tls.h"

namespace tarn::http {

// The certificate side of one request on a curl handle: which trust store curl reads, and, for a
// pinned host or a client that records certificates, a check of its own that looks at the leaf
// certificate during the handshake. Lives on the stack of the request it serves.
//
// A pin replaces the chain's verification (an unknown authority, a self-signed certificate)
// with a comparison of the leaf's SHA-256 fingerprint; curl still checks that the certificate
// names the host. libssl and libcrypto (the ones libcurl uses) are loaded only for such requests.
class CertificateCheck {
 public:
  CertificateCheck() = default;
  CertificateCheck(const CertificateCheck&) = delete;
  CertificateCheck& operator=(const CertificateCheck&) = delete;

  // Sets the trust store and, where needed, the check on handle h for a request to url.
  Result<void> Apply(const CurlApi& api, CURL* h, const TLSSettings& tls, const std::string& url);

  // The reason to report for a transfer that failed with rc and curl's text: the pin's own
  // message when the host presented another certificate; curl's text carrying
  // CertificateErrorCode when the certificate was not accepted; curl's text otherwise.
  Error Failure(CURLcode rc, std::string curl_text) const;

  // Called from the handshake (through OpenSSL's verification callback).
  int VerifyLeaf(void* store);

 private:
  std::optional<Pin> pin_;
  std::shared_ptr<SeenCertificates> seen_;
  std::string presented_;
  bool mismatch_ = false;
};

}  // namespace tarn::http
