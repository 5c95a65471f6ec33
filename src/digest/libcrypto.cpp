/*
 * Opens libcrypto once per process and looks up its functions by name, turning dlerror's text into
 * the errors callers get.
 */
#include "digest/libcrypto.h"

#include <dlfcn.h>

#include <mutex>

namespace tarn::digest {

namespace {

Error loadError(const char* reason) {
  return Error(std::string("loading libcrypto: ") + (reason != nullptr ? reason : "unknown error"));
}

}  // namespace

Result<void*> LibCrypto() {
  static std::once_flag once;
  static const Result<void*>* opened = nullptr;
  std::call_once(once, [] {
    // RTLD_NOW resolves everything at once; RTLD_LOCAL keeps its symbols out of other libraries'
    // lookups. A failed open is cached like a success.
    void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    opened =
        lib != nullptr ? new Result<void*>(lib) : new Result<void*>(Fail(loadError(dlerror())));
  });
  return *opened;
}

Result<void*> CryptoSymbol(void* lib, const char* name) {
  void* symbol = dlsym(lib, name);
  if (symbol == nullptr) return Fail(loadError(dlerror()));
  return symbol;
}

}  // namespace tarn::digest
