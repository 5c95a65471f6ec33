/*
 * Tests the Ed25519 public-key wrapper. FromPEM reads a PEM public key and refuses anything else
 * with one message. Verify checks a 64-byte signature over raw bytes. A signature that does not
 * match gives a successful false, while a signature of the wrong length is an error. Keys come
 * from a test signing key pair generated afresh for each test.
 */
#include "digest/ed25519.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "tests/support/signing_key.h"

namespace tarn::digest {
namespace {

using testsupport::NewSigningKey;
using testsupport::SigningKey;

// Returns a copy with one bit of one byte toggled; byte must be within the string.
std::string flipBit(std::string bytes, size_t byte, int bit) {
  bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
  return bytes;
}

// The PEM public key of another algorithm with keys of the same size.
std::string x25519PublicPEM() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  // The memory BIO's data is not NUL-terminated, so the returned length bounds the copy.
  long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

class Ed25519Test : public ::testing::Test {
 protected:
  // Turns a key-parsing failure into an error, so each case can tell a refused key from a false
  // verification.
  Result<bool> Verify(const std::string& pem, std::string_view data, std::string_view sig) {
    auto key = Ed25519PublicKey::FromPEM(pem);
    if (!key) return Fail(key.error());
    return key->Verify(data, sig);
  }

  SigningKey key_ = NewSigningKey();
  const std::string data_ = "0123abcd  linux-amd64-tarn-v0.2.8.tar.gz\n";
  // Declared after key_ and data_, so both are initialised first and the signature covers data_
  // under key_.
  const std::string sig_ = key_.Sign(data_);
};

// Every tamper case must be refused. Bits are flipped at the start of the data, in the last bit of
// its last byte, and in each half of the signature, and an extra trailing byte or a different key
// is also refused. An empty message still has a valid signature.
TEST_F(Ed25519Test, AcceptsOnlyTheSignatureOfTheExactBytesUnderItsKey) {
  ASSERT_EQ(sig_.size(), kEd25519SignatureSize);
  const std::string other_key = NewSigningKey().public_pem;
  struct Case {
    const char* what;
    std::string pem, data, sig;
    bool want;
  } cases[] = {
      {"good", key_.public_pem, data_, sig_, true},
      {"empty data", key_.public_pem, "", key_.Sign(""), true},
      {"a bit of the data flipped", key_.public_pem, flipBit(data_, 3, 0), sig_, false},
      {"the last bit of the data flipped", key_.public_pem, flipBit(data_, data_.size() - 1, 7),
       sig_, false},
      {"a byte more data", key_.public_pem, data_ + "\n", sig_, false},
      {"a bit of the signature flipped", key_.public_pem, data_, flipBit(sig_, 0, 0), false},
      {"a bit of the signature's second half", key_.public_pem, data_, flipBit(sig_, 40, 5), false},
      {"another key", other_key, data_, sig_, false},
  };
  for (const auto& c : cases) {
    auto verified = Verify(c.pem, c.data, c.sig);
    ASSERT_TRUE(verified) << c.what << ": " << verified.error().message();
    EXPECT_EQ(*verified, c.want) << c.what;
  }
}

// Six inputs all get the same message, from empty text to a private key and an X25519 key of the
// same size.
TEST_F(Ed25519Test, RefusesWhatIsNotAnEd25519PublicKey) {
  std::string body = key_.ReleaseKey();
  const std::string cases[] = {
      "",
      "not a key",
      body,  // the base64 line without its PEM lines
      "-----BEGIN PUBLIC KEY-----\n" + body.substr(0, body.size() - 4) +
          "\n-----END PUBLIC KEY-----\n",  // cut short
      key_.private_pem,
      x25519PublicPEM(),
  };
  for (const auto& pem : cases) {
    auto key = Ed25519PublicKey::FromPEM(pem);
    ASSERT_FALSE(key) << pem;
    EXPECT_EQ(key.error().message(), "not an Ed25519 public key") << pem;
  }
  // After the failures, a good key still works on this thread.
  auto verified = Verify(key_.public_pem, data_, sig_);
  ASSERT_TRUE(verified) << verified.error().message();
  EXPECT_TRUE(*verified);
}

// The length is checked before verification, and the message names the length received. 88 is the
// base64 length of 64 bytes: 4 characters for every 3 bytes, rounded up, gives 22 × 4.
TEST_F(Ed25519Test, RefusesSignaturesOfAnotherLength) {
  auto key = Ed25519PublicKey::FromPEM(key_.public_pem);
  ASSERT_TRUE(key) << key.error().message();
  struct Case {
    std::string sig;
    const char* want;
  } cases[] = {
      {"", "an Ed25519 signature is 64 bytes, not 0"},
      {sig_.substr(0, 63), "an Ed25519 signature is 64 bytes, not 63"},
      {sig_ + "\n", "an Ed25519 signature is 64 bytes, not 65"},
      {std::string(88, 'A'), "an Ed25519 signature is 64 bytes, not 88"},  // base64 of one
  };
  for (const auto& c : cases) {
    auto verified = key->Verify(data_, c.sig);
    ASSERT_FALSE(verified) << c.want;
    EXPECT_EQ(verified.error().message(), c.want);
  }
}

}  // namespace
}  // namespace tarn::digest
