#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "http/context.h"
#include "http/exchange_limits.h"
#include "http/headers.h"
#include "http/proxy.h"
#include "http/tls.h"

namespace tarn::http {

// One HTTP request. The body is held in memory, so a request can always be copied and sent
// again with the same body bytes.
struct Request {
  std::string method = "GET";
  std::string url;  // absolute: scheme://host[:port]/path?query
  Headers headers;
  std::optional<std::string> body;  // nullopt: no body at all
  Context context = Context::Background();
  // Keep at most this many bytes of the response body and drop the rest without an error;
  // nullopt keeps all of it, up to kMaxResponseBody.
  std::optional<size_t> body_limit;
  // Whether a redirect is followed. Requests that carry a password or a refresh token in their
  // body turn it off: a 307 or 308 would send the body on to wherever the host points.
  bool follow_redirects = true;
};

// A response body longer than this (and no body_limit) fails the request: no answer of a host
// comes near it, and a hostile host must not make the client hold gigabytes.
inline constexpr size_t kMaxResponseBody = size_t{64} << 20;

// One HTTP response. A 4xx or 5xx status is a response, not an error.
struct Response {
  int status_code = 0;
  std::string status;  // "404 Not Found": code and reason phrase
  Headers headers;
  std::string body;
};

// The single operation every transport layer offers; layers wrap one another.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and returns the whole response, or an error when no response came
  // (connection refused, time-out, cancelled context, ...).
  virtual Result<Response> RoundTrip(const Request& request) = 0;
};

using TransportPtr = std::shared_ptr<Transport>;

// An HTTP client: a transport and nothing else (no overall time-out of its own).
struct Client {
  TransportPtr transport;
  Result<Response> Do(const Request& request) const { return transport->RoundTrip(request); }
};

using ClientPtr = std::shared_ptr<const Client>;

// A new client that verifies TLS certificates (insecure false) or whose certificate
// verification is off for that client only (insecure true). Proxy settings come from env, the
// run's environment (HTTP_PROXY, HTTPS_PROXY, NO_PROXY; an empty env reads as one without any
// variable); connecting and every stalled stretch bounded by limits.stall, the whole exchange by
// limits.total when set; HTTP/2 over TLS where offered. Clients of the same TLS setting share
// kept-alive connections (see CurlTransport). Only the composition root (app/) calls it;
// everything else is handed a NewClientFunc or a client.
ClientPtr New(bool insecure, EnvLookup env, ExchangeLimits limits = {});
// The same with the whole TLS side given: the trust store to read instead of the system's, the
// hosts' pins, the recording of presented certificates (see TLSSettings).
ClientPtr New(TLSSettings tls, EnvLookup env, ExchangeLimits limits = {});

// Gives the base HTTP client for a TLS setting (insecure: skip certificate verification), as New
// does; tests hand in fakes.
using NewClientFunc = std::function<ClientPtr(bool insecure)>;

}  // namespace tarn::http
