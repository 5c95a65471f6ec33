#pragma once

// The exchanges at a host's user service (host + "/v1/users"): a username and password for a
// token triple, and a stored refresh token for a new one. Each exchange sends through the base
// HTTP client that `clients` gives for its TLS setting, with no port fallback, no token
// refresh and no time-out of its own: the caller's context bounds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/resolve.h"
#include "core/error.h"
#include "core/rfc3339.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::tokens {

using config::RefreshedTokens;

// Trades a username and password for a token triple (host + "/v1/users/login"). host is a
// normalised host URL. A redirect is not followed: it fails with "refusing to follow a redirect
// (<status>) with credentials", as it does for RefreshToken.
Result<RefreshedTokens> exchangeCredentials(const http::NewClientFunc& clients,
                                            const http::Context& ctx, const std::string& host,
                                            const std::string& username,
                                            const std::string& password, bool insecure);

// Trades a stored refresh token for a new token triple (host + "/v1/users/refresh"). Bound to
// its clients (std::bind_front(RefreshToken, clients)), this is the refresh function of profile
// resolution and of the token-refresh transport. A 400, 401 or 403 answer (the host turned the
// refresh token down) gives an error carrying config::RefreshTokenRejected.
Result<RefreshedTokens> RefreshToken(const http::NewClientFunc& clients, const http::Context& ctx,
                                     const std::string& host, const std::string& refresh_token,
                                     bool insecure);

// The payload of an answer: the raw text of its "data" member, or the body itself when it has
// no usable one (not an object, no "data", or "data" null).
std::string unwrapDataEnvelope(std::string_view body);

// Reads a login answer's token, in its full form ({"token": {"access_token", "refresh_token",
// "expires_at"}}) or its bare form ({"token": "..."}); nullopt when neither yields a token.
std::optional<RefreshedTokens> extractLoginTokens(std::string_view body);

// Reads a refresh answer: access_token (not empty), refresh_token and expires_at at the top of
// its payload; nullopt otherwise (the login's token form included).
std::optional<RefreshedTokens> ExtractRefreshTokens(std::string_view body);

// 0 is the zero time ("unknown"); anything else that many seconds after the Unix epoch, UTC.
Time unixOrZero(int64_t seconds);

// The error for an unsuccessful answer: the service's "message" when it has one, otherwise
// "login failed: <status text>".
Error loginError(std::string_view status, std::string_view body);

}  // namespace tarn::tokens
