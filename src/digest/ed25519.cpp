/*
 * Checks Ed25519 signatures through libcrypto functions looked up at run time instead of linked.
 * The function table is filled once per process on first use; FromPEM needs it to parse a key, and
 * Verify, reachable only through a key, reuses it. Each libcrypto call that can leave entries on
 * OpenSSL's per-thread error queue is followed by clearing it, success or not.
 */
#include "digest/ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <mutex>

#include "digest/libcrypto.h"

namespace tarn::digest {

namespace {

// The libcrypto functions a verification needs, resolved at run time (digest/libcrypto.h).
struct VerifyApi {
  decltype(&BIO_new_mem_buf) new_mem_buf;
  decltype(&BIO_free) bio_free;
  decltype(&PEM_read_bio_PUBKEY) read_public_key;
  decltype(&EVP_PKEY_get_id) key_type;
  decltype(&EVP_PKEY_free) key_free;
  decltype(&EVP_MD_CTX_new) ctx_new;
  decltype(&EVP_MD_CTX_free) ctx_free;
  decltype(&EVP_DigestVerifyInit) verify_init;
  decltype(&EVP_DigestVerify) verify;
  decltype(&ERR_clear_error) clear_errors;
};

// Stores the symbol under function's own pointer type, so callers need no casts.
template <typename F>
Result<void> resolveInto(void* lib, const char* name, F& function) {
  auto symbol = CryptoSymbol(lib, name);
  if (!symbol) return Fail(symbol.error());
  function = reinterpret_cast<F>(*symbol);
  return Ok();
}

Result<VerifyApi> loadVerifyApi() {
  auto lib = LibCrypto();
  if (!lib) return Fail(lib.error());
  VerifyApi api{};
  // All ten lookups run, left to right, before the loop starts; the first failure in that order is
  // the one reported.
  for (const auto& resolved : {
           resolveInto(*lib, "BIO_new_mem_buf", api.new_mem_buf),
           resolveInto(*lib, "BIO_free", api.bio_free),
           resolveInto(*lib, "PEM_read_bio_PUBKEY", api.read_public_key),
           resolveInto(*lib, "EVP_PKEY_get_id", api.key_type),
           resolveInto(*lib, "EVP_PKEY_free", api.key_free),
           resolveInto(*lib, "EVP_MD_CTX_new", api.ctx_new),
           resolveInto(*lib, "EVP_MD_CTX_free", api.ctx_free),
           resolveInto(*lib, "EVP_DigestVerifyInit", api.verify_init),
           resolveInto(*lib, "EVP_DigestVerify", api.verify),
           resolveInto(*lib, "ERR_clear_error", api.clear_errors),
       }) {
    if (!resolved) return Fail(resolved.error());
  }
  return api;
}

Result<const VerifyApi*> verifyApi() {
  static std::once_flag once;
  static const Result<VerifyApi>* loaded = nullptr;
  // The result, a failure included, is built once and kept for the process's life, so the pointer
  // handed out stays valid and a failed load is not retried.
  std::call_once(once, [] { loaded = new Result<VerifyApi>(loadVerifyApi()); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

}  // namespace

Result<Ed25519PublicKey> Ed25519PublicKey::FromPEM(std::string_view pem) {
  auto loaded = verifyApi();
  if (!loaded) return Fail(loaded.error());
  const VerifyApi* api = *loaded;
  EVP_PKEY* key = nullptr;
  // BIO_new_mem_buf takes an int length; a longer text is treated as no key.
  if (pem.size() <= INT_MAX) {
    BIO* bio = api->new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio != nullptr) {
      key = api->read_public_key(bio, nullptr, nullptr, nullptr);
      api->bio_free(bio);
    }
  }
  // A failed parse leaves its reasons on this thread's OpenSSL error queue, where they would
  // confuse the next user of libcrypto (libcurl's TLS among them).
  api->clear_errors();
  // A PEM key of another algorithm parses too, so its type is checked and the key released.
  if (key != nullptr && api->key_type(key) != EVP_PKEY_ED25519) {
    api->key_free(key);
    key = nullptr;
  }
  if (key == nullptr) return Fail("not an Ed25519 public key");
  // The deleter frees the key when the last copy of the object goes away.
  return Ed25519PublicKey(std::shared_ptr<EVP_PKEY>(key, api->key_free));
}

Result<bool> Ed25519PublicKey::Verify(std::string_view data, std::string_view signature) const {
  if (signature.size() != kEd25519SignatureSize) {
    return Fail(Error::Format("an Ed25519 signature is {} bytes, not {}", kEd25519SignatureSize,
                              signature.size()));
  }
  // A key exists only once the functions were loaded.
  const VerifyApi* api = *verifyApi();
  std::unique_ptr<EVP_MD_CTX, decltype(api->ctx_free)> ctx(api->ctx_new(), api->ctx_free);
  // Ed25519 hashes the message itself: no digest is named, and only the one-shot call works.
  if (!ctx || api->verify_init(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1) {
    api->clear_errors();
    return Fail("setting up an Ed25519 verification failed");
  }
  // An empty view may hold a null data pointer; this constant gives the call a valid pointer with
  // length 0.
  static const unsigned char kNoData = 0;
  const auto* bytes = data.empty() ? &kNoData : reinterpret_cast<const unsigned char*>(data.data());
  int verified = api->verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                             signature.size(), bytes, data.size());
  api->clear_errors();
  // Any result but 1, a mismatch and an error alike, is reported as false rather than as a
  // failure.
  return verified == 1;
}

}  // namespace tarn::digest
