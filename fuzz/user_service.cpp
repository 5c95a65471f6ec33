// The user service's answers to a login and a token refresh, and its error messages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokens/credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)tarn::tokens::unwrapDataEnvelope(body);
  auto login = tarn::tokens::extractLoginTokens(body);
  auto refresh = tarn::tokens::ExtractRefreshTokens(body);
  // A token that is found is never empty.
  if ((login && login->AccessToken.empty()) || (refresh && refresh->AccessToken.empty())) {
    __builtin_trap();
  }
  (void)tarn::tokens::loginError("401 Unauthorized", body);
  return 0;
}
