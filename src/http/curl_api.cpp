#include "http/curl_api.h"

#include <dlfcn.h>
#include <openssl/crypto.h>

#include <mutex>
#include <string>

namespace tarn::http {

namespace {

Error loadError(const char* reason) {
  return Error(std::string("loading libcurl: ") + (reason != nullptr ? reason : "unknown error"));
}

template <typename F>
bool resolve(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

// When libcurl's TLS library is OpenSSL, asks it not to tidy its tables away at exit. That
// cleanup only frees memory the process is about to give back, costs about half a million
// instructions on every run, and could pull tables from under threads that are still working as
// the process ends. Must come before curl_global_init, which is OpenSSL's first initialisation.
void keepOpenSSLAtExit(void* lib) {
  using InitCrypto = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
  InitCrypto init = nullptr;
  if (resolve(lib, "OPENSSL_init_crypto", init)) {
    init(OPENSSL_INIT_NO_ATEXIT, nullptr);
  } else {
    dlerror();  // another TLS library: nothing to ask, and no error to leave behind
  }
}

}  // namespace

Result<CurlApi> LoadCurlApi(const char* library) {
  // RTLD_LOCAL keeps curl's symbols (and those of its TLS library) out of the global namespace.
  // RTLD_LAZY lets the libraries among its thirty-odd dependencies that do not ask for immediate
  // binding resolve their functions on first call, as they do when curl(1) loads them;
  // RTLD_NOW would bind every one of them up front (2.6 million instructions more).
  void* lib = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) return Fail(loadError(dlerror()));
  keepOpenSSLAtExit(lib);
  CurlApi api{};
  bool ok = resolve(lib, "curl_global_init", api.global_init) &&
            resolve(lib, "curl_easy_init", api.easy_init) &&
            resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
            resolve(lib, "curl_easy_perform", api.easy_perform) &&
            resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
            resolve(lib, "curl_easy_reset", api.easy_reset) &&
            resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
            resolve(lib, "curl_easy_strerror", api.easy_strerror) &&
            resolve(lib, "curl_slist_append", api.slist_append) &&
            resolve(lib, "curl_slist_free_all", api.slist_free_all) &&
            resolve(lib, "curl_url", api.url) && resolve(lib, "curl_url_set", api.url_set) &&
            resolve(lib, "curl_url_get", api.url_get) &&
            resolve(lib, "curl_url_cleanup", api.url_cleanup) &&
            resolve(lib, "curl_url_strerror", api.url_strerror) &&
            resolve(lib, "curl_free", api.free);
  if (!ok) {
    Error err = loadError(dlerror());
    dlclose(lib);
    return Fail(std::move(err));
  }
  // The library stays loaded for the rest of the process: handles and connections outlive
  // any one caller.
  return api;
}

Result<const CurlApi*> Curl() {
  // Built on first use, never at static initialisation, and never freed (threads may still be
  // using it while the process exits).
  static std::once_flag once;
  static const Result<CurlApi>* loaded = nullptr;
  std::call_once(once, [] {
    auto api = LoadCurlApi("libcurl.so.4");
    if (api) {
      CURLcode rc = api->global_init(CURL_GLOBAL_DEFAULT);
      if (rc != CURLE_OK) {
        api = Fail(loadError(api->easy_strerror(rc)));
      }
    }
    loaded = new Result<CurlApi>(std::move(api));
  });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

}  // namespace tarn::http
