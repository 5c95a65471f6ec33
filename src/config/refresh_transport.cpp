/*
 * Repeats a request once after a 401, with a renewed token. RoundTrip sends through base and, on a
 * 401, calls refreshAndPersist. Under the renewing mutex, that method either reuses a token
 * another task already got, or renews with the profile's stored refresh token and stores the
 * result through TokenStore.
 */
#include "config/refresh_transport.h"

#include "config/file.h"
#include "config/token_store.h"
#include "core/strings.h"

namespace tarn::config {

Result<std::string> refreshingTransport::refreshAndPersist(const http::Context& ctx,
                                                           const std::string& sent) {
  std::lock_guard<std::mutex> one_at_a_time(renewing);
  if (!renewed_token.empty() && renewed_token != sent) return renewed_token;
  // The file is reread under the mutex, so the refresh token used is the one stored last.
  auto file = Load(config_path);
  if (!file) return Fail(file.error());
  auto it = file->Profiles.find(profile);
  if (it == file->Profiles.end() || it->second.RefreshToken.empty()) {
    return Fail(Error::Format("no refresh token stored for profile {}", Quote(profile)));
  }
  auto renewed = RenewAndStore(ctx, refresh, TokenStore{config_path, reserve, lock_wait}, profile,
                               it->second, insecure);
  if (!renewed) return Fail(renewed.error());
  renewed_token = renewed->AccessToken;
  return renewed->AccessToken;
}

Result<http::Response> refreshingTransport::RoundTrip(const http::Request& request) {
  auto first = base->RoundTrip(request);
  if (!first || first->status_code != 401) return first;

  auto token = refreshAndPersist(request.context, request.headers.Get("Authorization"));
  // A failed or empty renewal reports the original 401 response rather than the renewal error.
  if (!token || token->empty()) return first;

  http::Request again = request;
  again.headers.Set("Authorization", *token);
  return base->RoundTrip(again);
}

}  // namespace tarn::config
