#pragma once

// How a client decides whether to trust a host's certificate: the trust store (the system's, or
// the files the environment names), a certificate pinned for the host, or nothing at all.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.h"

namespace tarn::http {

// A certificate accepted for a host by its fingerprint alone: the chain need not lead to a
// trusted authority, but the host name must still match the certificate.
struct Pin {
  std::string sha256;  // the leaf's fingerprint, as FormatFingerprint writes it
  // The error for a host that presents another certificate, given that one's fingerprint.
  std::function<Error(const std::string& presented)> Changed;
};

// The pin for an https host name, or nullopt to rely on the trust store.
using PinLookup = std::function<std::optional<Pin>(const std::string& host_name)>;

// The fingerprints of the certificates hosts presented, as a client saw them during handshakes;
// shared between the client that records and the caller that asks. Thread-safe.
class SeenCertificates {
 public:
  void Record(const std::string& sha256);
  // The last fingerprint recorded, "" before any.
  std::string Last() const;

 private:
  mutable std::mutex mu_;
  std::string last_;
};

// The TLS side of an HTTP client.
struct TLSSettings {
  bool insecure = false;  // no certificate or host-name check at all (pins are ignored)
  std::string ca_file;    // the CA bundle to trust instead of the default one ("": default)
  std::string ca_path;    // the directory of hashed CA certificates instead of the default one
  PinLookup pins;         // asked for each https request; unset: no pins
  // When set, every handshake records the presented certificate's fingerprint here. Such a
  // client, and one with a pin, makes a new connection for each request and keeps none.
  std::shared_ptr<SeenCertificates> seen;
};

// The SHA-256 fingerprint of a certificate's DER bytes as upper-case hexadecimal pairs joined by
// colons ("AB:CD:..."), the way openssl x509 -fingerprint -sha256 prints it.
std::string FormatFingerprint(const unsigned char* digest, size_t length);

// Reads a SHA-256 fingerprint typed by a user: 64 hexadecimal digits in any case, with or
// without colons between the pairs. Returns it as FormatFingerprint writes it.
Result<std::string> ParseFingerprint(std::string_view text);

// The code a transport gives an error when a host's certificate was not accepted: it did not
// verify, did not match the host's pin, or the trust store could not be read.
std::error_code CertificateErrorCode();

// True when err, or an error it wraps, carries CertificateErrorCode. Such a failure means the
// host answered: it is no sign that it moved to another address or port.
bool IsCertificateError(const Error& err);

}  // namespace tarn::http
