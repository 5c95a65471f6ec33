#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"
#include "identity/info.h"

namespace tarn::identity {

// Every TarnOS host answers identity requests over plain HTTP on this port.
inline constexpr int kIdentityPort = 9527;
inline constexpr std::chrono::milliseconds kDefaultProbeTimeout{3000};

// Asks host (a bare name or address, no scheme or port; an IPv6 literal without brackets) for
// its identity document at http://host:9527/, sent with client (the process's default client
// in a real run). The time-out, together with the caller's context, bounds the whole exchange.
// Errors:
//   "no response from <url>: <transport error>"
//   "<url> returned <status>" for any status but 200
//   "<url> did not return a valid device info document: <decoder error>"
//   "<url> does not look like a TarnOS device (missing device_model/hash)"
Result<Info> ProbeWithTimeout(const http::Client& client, const http::Context& ctx,
                              std::string_view host, std::chrono::milliseconds timeout);

// ProbeWithTimeout with the default 3 seconds.
Result<Info> Probe(const http::Client& client, const http::Context& ctx, std::string_view host);

// ProbeWithTimeout against another port: for tests and simulators that cannot own port 9527.
Result<Info> ProbePort(const http::Client& client, const http::Context& ctx, std::string_view host,
                       int port, std::chrono::milliseconds timeout);

}  // namespace tarn::identity
