/*
 * Checks one token against a host's current-user endpoint and reports the outcome as a short text
 * instead of an error. It builds a client the same way the credential exchanges do, adds the token
 * through a request editor, and bounds the whole call by kTokenCheckTimeout.
 */
#include "tokens/tokencheck.h"

#include "api/user_service/client.h"
#include "http/transport.h"

namespace tarn::tokens {

std::string checkToken(const http::NewClientFunc& clients, const http::Context& ctx,
                       const std::string& host, const std::string& token, bool insecure) {
  if (token.empty()) return "not set";
  // The deadline is derived from the caller's context, so the earlier of the two deadlines
  // applies.
  http::Context bounded = ctx.WithTimeout(kTokenCheckTimeout);
  auto client = api::user_service::NewClient(
      host + "/v1/users", {api::user_service::WithHTTPClient(clients(insecure))});
  if (!client) return "unknown: " + client.error().message();
  // The token is set as the header value as it is, with no scheme prefix added. It is captured by
  // reference, which holds because the editor is used only within this call.
  api::user_service::RequestEditorFn authorize = [&token](const http::Context&,
                                                          http::Request& request) -> Result<void> {
    request.headers.Set("Authorization", token);
    return Ok();
  };
  auto response = client->GetCurrentUser(bounded, {authorize});
  if (!response) return "unknown: " + response.error().message();
  // Any non-200 answer, including 3xx and 5xx, reports as invalid with its status text.
  if (response->status_code == 200) return "valid";
  return "invalid (" + response->status + ")";
}

}  // namespace tarn::tokens
