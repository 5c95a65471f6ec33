/*
 * Picks the portal base address from the environment and runs GET requests through the shared HTTP
 * client, each limited by kRequestTimeout and kMaxBody. Latest is a Fetch of the base's
 * latest-version file with its white space trimmed.
 */
#include "portal/portal.h"

#include "core/strings.h"

namespace tarn::portal {

const char* const kDefaultBase = TARN_PORTAL_URL;

std::string BaseFromEnv(const Getenv& env) {
  std::optional<std::string> value = env("TARNCTL_PORTAL");
  // Unset and empty both fall back to the built-in base.
  if (!value || value->empty()) return kDefaultBase;
  std::string base = std::move(*value);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Result<std::string> Client::Fetch(const http::Context& ctx, const std::string& url) const {
  http::Request request;
  request.method = "GET";
  request.url = url;
  // The per-request time limit is applied to the caller's context, not replacing it.
  request.context = ctx.WithTimeout(kRequestTimeout);
  request.body_limit = kMaxBody;
  auto response = http_->Do(request);
  if (!response) return Fail(response.error());
  if (response->status_code != 200) {
    return Fail(Error::Format("GET {}: {}", url, response->status));
  }
  // The transport may not honour the limit itself.
  if (response->body.size() > kMaxBody) response->body.resize(kMaxBody);
  return std::move(response->body);
}

Result<std::string> Client::Latest(const http::Context& ctx) const {
  auto body = Fetch(ctx, base_ + "/dl/latest.txt");
  if (!body) return Fail(Error::Wrap("resolve latest version", body.error()));
  // Trimming drops the file's trailing line feed along with any other edge white space.
  return std::string(TrimSpace(*body));
}

}  // namespace tarn::portal
