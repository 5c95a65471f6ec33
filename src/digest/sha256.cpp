#include "digest/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <mutex>

namespace tarn::digest {

namespace {

// The two libcrypto functions needed, resolved at run time: linking libcrypto would add its
// load time to every start of tarn.
struct CryptoApi {
  decltype(&EVP_Digest) digest;
  decltype(&EVP_sha256) sha256;
};

Result<CryptoApi> load() {
  auto fail = [](const char* reason) {
    return Fail(std::string("loading libcrypto: ") +
                (reason != nullptr ? reason : "unknown error"));
  };
  void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return fail(dlerror());
  CryptoApi api{};
  api.digest = reinterpret_cast<decltype(api.digest)>(dlsym(lib, "EVP_Digest"));
  api.sha256 = reinterpret_cast<decltype(api.sha256)>(dlsym(lib, "EVP_sha256"));
  if (api.digest == nullptr || api.sha256 == nullptr) {
    auto err = fail(dlerror());
    dlclose(lib);
    return err;
  }
  return api;
}

Result<const CryptoApi*> crypto() {
  static std::once_flag once;
  static const Result<CryptoApi>* loaded = nullptr;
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
  if ((*api)->digest(data.data(), data.size(), md, &length, (*api)->sha256(), nullptr) != 1) {
    return Fail("computing SHA-256 failed");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0x0f];
  }
  return out;
}

}  // namespace tarn::digest
