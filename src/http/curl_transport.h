#pragma once

#include <utility>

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
// is limited to 30 seconds including the TLS handshake (curl has no separate handshake limit);
// redirects are followed up to 10; HTTP/2 is used over TLS where the server offers it. The
// request's context bounds the whole exchange: its deadline becomes curl's time-out, and a
// cancellation is noticed during the transfer. Certificates are checked against the trust store
// the TLS settings name, or against a host's pin (see CertificateCheck).
class CurlTransport : public Transport {
 public:
  // insecure: skip certificate and host-name verification for this transport's requests.
  // env: the environment the proxy variables are read from for each request; an empty one
  // reads as an environment without any variable.
  CurlTransport(bool insecure, EnvLookup env)
      : CurlTransport(TLSSettings{.insecure = insecure}, std::move(env)) {}
  CurlTransport(TLSSettings tls, EnvLookup env) : tls_(std::move(tls)), env_(std::move(env)) {}

  // Failures read like `Get "http://127.0.0.1:1/x": <reason>`; the reason is the context's error
  // ("context deadline exceeded", "context canceled") when the context ended the exchange.
  // Request headers never appear in error texts. A certificate that was not accepted gives an
  // error that IsCertificateError recognises.
  Result<Response> RoundTrip(const Request& request) override;

  bool insecure() const { return tls_.insecure; }

 private:
  TLSSettings tls_;
  EnvLookup env_;
};

}  // namespace tarn::http
