#pragma once

#include <utility>

#include "http/exchange_limits.h"
#include "http/proxy.h"
#include "http/tls.h"
#include "http/transport.h"

namespace tarn::http {

// The innermost transport: sends a request with libcurl (loaded on the first request).
//
// Connections are kept alive and reused: each thread keeps one curl handle for verified and one
// for unverified TLS, shared by every client of that kind, so consecutive requests to the same
// host reuse one connection. Proxies come from HTTP_PROXY, HTTPS_PROXY and NO_PROXY (or their
// lower-case forms) as the transport's environment gives them, never for loopback hosts. Connecting
// (TLS handshake included; curl has no separate handshake limit) and every stretch of the
// transfer are bounded by the limits' stall time, so a host that goes silent cannot hold a
// command; the limits' total bounds the whole exchange. Redirects are followed up to 10; HTTP/2
// is used over TLS where the server offers it. The request's context bounds the whole exchange
// too: its deadline becomes curl's time-out, and a cancellation is noticed during the transfer.
// Certificates are checked against the trust store the TLS settings name, or against a host's
// pin (see CertificateCheck).
class CurlTransport : public Transport {
 public:
  // insecure: skip certificate and host-name verification for this transport's requests.
  // env: the environment the proxy variables are read from for each request; an empty one
  // reads as an environment without any variable.
  CurlTransport(bool insecure, EnvLookup env, ExchangeLimits limits = {})
      : CurlTransport(TLSSettings{.insecure = insecure}, std::move(env), limits) {}
  CurlTransport(TLSSettings tls, EnvLookup env, ExchangeLimits limits = {})
      : tls_(std::move(tls)), env_(std::move(env)), limits_(limits) {}

  // Failures read like `Get "http://127.0.0.1:1/x": <reason>`; the reason is the context's error
  // ("context deadline exceeded", "context canceled") when the context ended the exchange,
  // "no response from 127.0.0.1:1 for 30s" when the host went silent (or trickled, "answer from
  // ... stalled"), "no answer from 127.0.0.1:1 within 5s (--request-timeout)" past the limits'
  // total. Request headers never appear in error texts. A failure after the whole request had
  // gone out (the answer cut off, or never complete) is marked Error::AnswerLost. A certificate
  // that was not accepted gives an error that IsCertificateError recognises.
  Result<Response> RoundTrip(const Request& request) override;

  bool insecure() const { return tls_.insecure; }

 private:
  TLSSettings tls_;
  EnvLookup env_;
  ExchangeLimits limits_;
};

}  // namespace tarn::http
