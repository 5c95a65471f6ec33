/*
 * Generates and loads Ed25519 keys with libcrypto, keeps them as PEM text, signs data, and
 * extracts the base64 body of the public key. Every libcrypto failure aborts the process through
 * signingFailure instead of returning an error. A SigningKey holds only text, so Sign parses
 * private_pem again on each call.
 */
#include "tests/support/signing_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace tarn::testsupport {

namespace {

[[noreturn]] void signingFailure(const char* what) {
  std::fprintf(stderr, "signing_key: %s failed\n", what);
  std::abort();
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Takes ownership of the memory BIO: copies out its bytes and frees it.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  return text;
}

SigningKey pairOf(EVP_PKEY* key) {
  SigningKey pair;
  BIO* priv = BIO_new(BIO_s_mem());
  // The null cipher and password arguments write the private key unencrypted.
  if (PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    signingFailure("PEM_write_bio_PrivateKey");
  }
  pair.private_pem = bioText(priv);
  BIO* pub = BIO_new(BIO_s_mem());
  if (PEM_write_bio_PUBKEY(pub, key) != 1) signingFailure("PEM_write_bio_PUBKEY");
  pair.public_pem = bioText(pub);
  return pair;
}

KeyPtr privateKeyOf(const std::string& pem) {
  // The BIO reads pem in place, which is fine because it is freed before this function returns.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), EVP_PKEY_free);
  BIO_free(bio);
  if (!key) signingFailure("PEM_read_bio_PrivateKey");
  return key;
}

}  // namespace

std::string SigningKey::ReleaseKey() const {
  std::istringstream lines(public_pem);
  std::string line;
  std::string body;
  while (std::getline(lines, line)) {
    // Drops the BEGIN and END armour lines and joins the rest; getline has already removed the
    // newlines.
    if (!line.starts_with("-----")) body += line;
  }
  return body;
}

std::string SigningKey::Sign(std::string_view data) const {
  KeyPtr key = privateKeyOf(private_pem);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The null digest is what Ed25519 needs: it signs in one shot, which is why EVP_DigestSign is
  // used and not an update and final pair.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    signingFailure("EVP_DigestSignInit");
  }
  // Sized for a 64-byte Ed25519 signature, then trimmed to the length libcrypto reports.
  std::string signature(64, '\0');
  size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    signingFailure("EVP_DigestSign");
  }
  signature.resize(length);
  return signature;
}

SigningKey NewSigningKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) signingFailure("EVP_PKEY_Q_keygen");
  return pairOf(key.get());
}

SigningKey ReadSigningKey(const std::string& private_pem_path) {
  std::ifstream in(private_pem_path, std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  if (!in) signingFailure(("reading " + private_pem_path).c_str());
  // The public half is derived from the private key, so both PEM strings are rebuilt from the one
  // file.
  return pairOf(privateKeyOf(pem.str()).get());
}

}  // namespace tarn::testsupport
