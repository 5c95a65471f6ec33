/*
 * Hashes data with SHA-256 through two libcrypto functions looked up once per process, then spells
 * the digest in lowercase hexadecimal.
 */
#include "digest/sha256.h"

#include <openssl/evp.h>

#include <mutex>

#include "digest/libcrypto.h"

namespace tarn::digest {

namespace {

// The two libcrypto functions needed, resolved at run time (digest/libcrypto.h).
struct CryptoApi {
  decltype(&EVP_Digest) digest;
  decltype(&EVP_sha256) sha256;
};

Result<CryptoApi> load() {
  auto lib = LibCrypto();
  if (!lib) return Fail(lib.error());
  auto digest = CryptoSymbol(*lib, "EVP_Digest");
  if (!digest) return Fail(digest.error());
  auto sha256 = CryptoSymbol(*lib, "EVP_sha256");
  if (!sha256) return Fail(sha256.error());
  CryptoApi api{};
  api.digest = reinterpret_cast<decltype(api.digest)>(*digest);
  api.sha256 = reinterpret_cast<decltype(api.sha256)>(*sha256);
  return api;
}

Result<const CryptoApi*> crypto() {
  static std::once_flag once;
  static const Result<CryptoApi>* loaded = nullptr;
  // Built once and kept; a failed load is returned again on every later call without retrying.
  std::call_once(once, [] { loaded = new Result<CryptoApi>(load()); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

}  // namespace

Result<std::string> SHA256Hex(std::string_view data) {
  auto api = crypto();
  if (!api) return Fail(api.error());
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // One call hashes all of data and sets length, 32 for SHA-256; the null last argument names no
  // engine.
  if ((*api)->digest(data.data(), data.size(), md, &length, (*api)->sha256(), nullptr) != 1) {
    return Fail("computing SHA-256 failed");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: the byte 0xa5 becomes "a5".
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0x0f];
  }
  return out;
}

}  // namespace tarn::digest
