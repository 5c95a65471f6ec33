/*
 * Builds the user service's requests. Typed bodies are encoded with ToJSONText and passed to the
 * WithBody builders, which resolve the path against the server address through OperationURL and
 * create the request. Login and refresh carry credentials, so credentialRequest turns off redirect
 * following for them; the current-user GET keeps the default.
 */
#include "api/user_service/requests.h"

#include "api/client_core.h"

namespace tarn::api::user_service {

namespace {

inline constexpr std::string_view kJSONContentType = "application/json";

Result<http::Request> build(std::string_view method, std::string_view server, std::string_view path,
                            std::optional<std::string> body = std::nullopt,
                            std::string_view content_type = {}) {
  auto url = OperationURL(server, path);
  // A URL that cannot be formed ends here, before any request exists.
  if (!url) return Fail(url.error());
  return NewRequest(std::string(method), std::move(*url), std::move(body), content_type);
}

// Credentials go to the host that was named and nowhere else: a redirect is not followed (a 307
// or 308 would send the body on) but returned to the caller as the answer.
Result<http::Request> credentialRequest(Result<http::Request> request) {
  // Only a built request is changed; a failure passes through as it came.
  if (request) request->follow_redirects = false;
  return request;
}

}  // namespace

Result<http::Request> NewLoginUserRequest(std::string_view server,
                                          const LoginUserJSONRequestBody& body) {
  auto encoded = ToJSONText(body);
  // An encoding failure returns before the URL is resolved.
  if (!encoded) return Fail(encoded.error());
  return NewLoginUserRequestWithBody(server, kJSONContentType, std::move(*encoded));
}

Result<http::Request> NewLoginUserRequestWithBody(std::string_view server,
                                                  std::string_view content_type, std::string body) {
  // The WithBody builder applies the no-redirect rule itself, so raw bodies get it as well as
  // encoded ones.
  return credentialRequest(build("POST", server, "/login", std::move(body), content_type));
}

Result<http::Request> NewRefreshUserTokenRequest(std::string_view server,
                                                 const RefreshUserTokenJSONRequestBody& body) {
  auto encoded = ToJSONText(body);
  if (!encoded) return Fail(encoded.error());
  return NewRefreshUserTokenRequestWithBody(server, kJSONContentType, std::move(*encoded));
}

Result<http::Request> NewRefreshUserTokenRequestWithBody(std::string_view server,
                                                         std::string_view content_type,
                                                         std::string body) {
  return credentialRequest(build("POST", server, "/refresh", std::move(body), content_type));
}

Result<http::Request> NewGetCurrentUserRequest(std::string_view server) {
  // No body and no content type, and not passed through credentialRequest.
  return build("GET", server, "/current");
}

}  // namespace tarn::api::user_service
