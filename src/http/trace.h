#pragma once

// The HTTP trace behind --debug: one line per exchange on the error stream, and at level 2 the
// request and response headers. Credentials never show: the URL's password and every header or
// query value that may carry a secret are replaced by kRedacted.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "http/transport.h"

namespace tarn::http {

inline constexpr std::string_view kRedacted = "xxxxx";

// Where trace lines go and how much they say. Thread-safe: each exchange is written as one
// block, so exchanges of concurrent requests never interleave within a line.
class Tracer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // level 1: one line per exchange; 2 and above: the headers as well. `now` times exchanges.
  Tracer(int level, std::ostream* out, Clock now = std::chrono::steady_clock::now);

  int level() const { return level_; }
  std::chrono::steady_clock::time_point Now() const { return now_(); }
  // Writes text (whole lines) at once.
  void Write(std::string_view text) const;

 private:
  int level_;
  std::ostream* out_;
  Clock now_;
  mutable std::mutex mu_;
};

// A transport layer that traces every exchange it passes to `base`:
//   debug: GET http://h:8080/v1/device_management/devices -> 200 OK (3.2ms, 512 bytes)
//   debug: PATCH http://h/v1/... (58 bytes) -> 409 Conflict (1.0ms, 97 bytes)
//   debug: GET http://h/v1/... -> error: Get "http://h/v1/...": Connection refused (0.4ms)
// and at level 2, after that line, "debug:   > Name: value" for each request header and
// "debug:   < Name: value" for each response header.
class TracingTransport : public Transport {
 public:
  TracingTransport(TransportPtr base, std::shared_ptr<const Tracer> tracer)
      : base_(std::move(base)), tracer_(std::move(tracer)) {}
  Result<Response> RoundTrip(const Request& request) override;

 private:
  TransportPtr base_;
  std::shared_ptr<const Tracer> tracer_;
};

// Whether a header's value may be a credential: Authorization, Proxy-Authorization, Cookie,
// Set-Cookie, and any name that mentions a token, password, secret or API key.
bool IsSecretHeader(std::string_view name);
// The URL as a trace shows it: the password of a user:password@ part and the values of query
// parameters whose names mention a token, password, secret or API key replaced by kRedacted.
std::string TraceURL(std::string_view url);

// Installs the process's tracer (null: none). Every client that New returns afterwards sends
// through a TracingTransport directly above its base transport, so every exchange of the run is
// traced, whoever makes it.
void SetTracer(std::shared_ptr<const Tracer> tracer);
std::shared_ptr<const Tracer> CurrentTracer();

}  // namespace tarn::http
