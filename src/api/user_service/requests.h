#pragma once

// The user service's request bodies and request builders (paths under the service address,
// which ends in "/v1/users/").

#include <string>
#include <string_view>

#include "api/codec/json_codec.h"
#include "core/error.h"
#include "http/transport.h"

namespace tarn::api::user_service {

using codec::FromJSON;
using codec::FromJSONText;
using codec::StreamJSON;
using codec::ToJSON;
using codec::ToJSONText;

struct LoginUserJSONRequestBody {
  std::string Password{};
  std::string Username{};
};

constexpr auto JSONMembers(codec::Tag<LoginUserJSONRequestBody>) {
  using R = LoginUserJSONRequestBody;
  return codec::Record<R>("LoginUserJSONRequestBody",                 //
                          codec::Required("password", &R::Password),  //
                          codec::Required("username", &R::Username));
}

struct RefreshUserTokenJSONRequestBody {
  std::string RefreshToken{};
};

constexpr auto JSONMembers(codec::Tag<RefreshUserTokenJSONRequestBody>) {
  using R = RefreshUserTokenJSONRequestBody;
  return codec::Record<R>("RefreshUserTokenJSONRequestBody",
                          codec::Required("refresh_token", &R::RefreshToken));
}

// POST "/login" with the body encoded as JSON ("Content-Type" "application/json").
Result<http::Request> NewLoginUserRequest(std::string_view server,
                                          const LoginUserJSONRequestBody& body);
Result<http::Request> NewLoginUserRequestWithBody(std::string_view server,
                                                  std::string_view content_type, std::string body);
// POST "/refresh" with the body encoded as JSON.
Result<http::Request> NewRefreshUserTokenRequest(std::string_view server,
                                                 const RefreshUserTokenJSONRequestBody& body);
Result<http::Request> NewRefreshUserTokenRequestWithBody(std::string_view server,
                                                         std::string_view content_type,
                                                         std::string body);
// GET "/current"; no "Authorization" of its own (callers add it with a per-call editor).
Result<http::Request> NewGetCurrentUserRequest(std::string_view server);

}  // namespace tarn::api::user_service
