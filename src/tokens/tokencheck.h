#pragma once

#include <chrono>
#include <string>

#include "http/context.h"
#include "http/transport.h"

namespace tarn::tokens {

// The whole token check of one host is bounded by this, on top of the caller's context.
inline constexpr std::chrono::milliseconds kTokenCheckTimeout{5000};

// Asks the host's user service whether token is accepted, sending it verbatim as the
// "Authorization" header through the base HTTP client that `clients` gives for insecure.
// Returns "not set" for an empty token (no request), "valid" for a 200 answer, "invalid
// (<status text>)" for any other answer, and "unknown: <error>" when no answer came. Never
// refreshes the token.
std::string checkToken(const http::NewClientFunc& clients, const http::Context& ctx,
                       const std::string& host, const std::string& token, bool insecure);

}  // namespace tarn::tokens
