/*
 * Formats and parses certificate fingerprints, keeps the shared record of the last fingerprint
 * seen, and defines an error category whose code marks certificate failures anywhere in an error
 * chain.
 */
#include "http/tls.h"

#include <cctype>

namespace tarn::http {

namespace {

class CertificateCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarn.certificate"; }
  std::string message(int) const override { return "certificate not accepted"; }
};

constexpr size_t kSHA256Bytes = 32;

}  // namespace

void SeenCertificates::Record(const std::string& sha256) {
  std::lock_guard lock(mu_);
  // Only the latest fingerprint is kept; each Record overwrites the one before.
  last_ = sha256;
}

std::string SeenCertificates::Last() const {
  std::lock_guard lock(mu_);
  return last_;
}

std::string FormatFingerprint(const unsigned char* digest, size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) out += ':';
    // High nibble first, then the low one: a byte 0xAB becomes "AB", and bytes join as "AB:CD".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

Result<std::string> ParseFingerprint(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Colons are dropped wherever they stand, so "ab:cd" and "a:bcd" both read as "ABCD".
    if (c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return Fail("invalid SHA-256 fingerprint: only hexadecimal digits and colons are allowed");
    }
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() != kSHA256Bytes * 2) {
    return Fail(Error::Format("invalid SHA-256 fingerprint: {} hexadecimal digits, not {}",
                              digits.size(), kSHA256Bytes * 2));
  }
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) out += ':';
    out.append(digits, i, 2);
  }
  return out;
}

std::error_code CertificateErrorCode() {
  // A single static category makes every returned code compare equal, since error_code equality
  // compares both the category and the value.
  static const CertificateCategory category{};
  return {1, category};
}

bool IsCertificateError(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->code() == CertificateErrorCode()) return true;
  }
  return false;
}

}  // namespace tarn::http
