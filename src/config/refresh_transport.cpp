#include "config/refresh_transport.h"

#include "config/file.h"
#include "config/lock.h"
#include "core/strings.h"

namespace tarn::config {

Result<std::string> refreshingTransport::refreshAndPersist(const http::Context& ctx) {
  // Held across the renewal too: two tasks renewing the same profile at once would otherwise
  // both spend the same refresh token, and the host may honour it only once.
  auto lock = LockFile(config_path);
  if (!lock) return Fail(lock.error());
  auto file = Load(config_path);
  if (!file) return Fail(file.error());
  auto it = file->Profiles.find(profile);
  if (it == file->Profiles.end() || it->second.RefreshToken.empty()) {
    return Fail(Error::Format("no refresh token stored for profile {}", Quote(profile)));
  }
  auto renewed = refresh(ctx, it->second.Host, it->second.RefreshToken, insecure);
  if (!renewed) return Fail(renewed.error());
  it->second.Token = renewed->AccessToken;
  it->second.RefreshToken = renewed->RefreshToken;
  it->second.TokenExpiresAt = renewed->ExpiresAt;
  if (auto saved = file->Save(config_path); !saved) return Fail(saved.error());
  return renewed->AccessToken;
}

Result<http::Response> refreshingTransport::RoundTrip(const http::Request& request) {
  auto first = base->RoundTrip(request);
  if (!first || first->status_code != 401) return first;

  auto token = refreshAndPersist(request.context);
  if (!token || token->empty()) return first;

  http::Request again = request;
  again.headers.Set("Authorization", *token);
  return base->RoundTrip(again);
}

}  // namespace tarn::config
