#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/error.h"

namespace tarn::digest {

// The length of an Ed25519 signature in its raw form.
inline constexpr size_t kEd25519SignatureSize = 64;

// An Ed25519 public key, for checking signatures with libcrypto (loaded on first use).
class Ed25519PublicKey {
 public:
  // The key of a PEM public key ("-----BEGIN PUBLIC KEY-----" ...) as `openssl pkey -pubout`
  // writes it. Fails with "not an Ed25519 public key" for anything else, or with the error of
  // loading libcrypto.
  static Result<Ed25519PublicKey> FromPEM(std::string_view pem);

  // Whether signature (the raw 64 bytes) is this key's signature of exactly data; false when it
  // is not. A signature of another length fails with "an Ed25519 signature is 64 bytes, not
  // <n>".
  Result<bool> Verify(std::string_view data, std::string_view signature) const;

 private:
  explicit Ed25519PublicKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace tarn::digest
