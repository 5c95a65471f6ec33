#pragma once

// An in-memory HTTP transport for tests: a registry of stubs, each matching one request and
// answering it once. Requests are recorded. When the registry goes out of scope (or on Verify),
// every stub that was never used fails the test, and a request that matches no stub fails it
// at once (and gets a transport error).
//
//   testsupport::FakeTransport fake;
//   fake.Register(testsupport::REST("GET", "/v1/device_management/devices"),
//                 testsupport::JSONResponse(200, R"({"data":[]})"));
//   auto client = NewClientWithResponses("http://127.0.0.1", {WithHTTPClient(fake.Transport())});

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/transport.h"

namespace tarn::testsupport {

using Matcher = std::function<bool(const http::Request&)>;
using Responder = std::function<Result<http::Response>(const http::Request&)>;

// Matches the method and the URL: a pattern with "://" is the whole URL, one with "?" is the
// path and query, any other pattern is the path alone.
Matcher REST(std::string method, std::string pattern);
// Matches any request.
Matcher AnyRequest();

// A response with that status (and its standard reason phrase), content type and body.
http::Response MakeResponse(int status, const std::string& content_type, std::string body);
// The same, as the answer to every request it is given.
Responder StringResponse(int status, std::string content_type, std::string body);
Responder JSONResponse(int status, std::string body);
// No response at all: the transport fails with this message.
Responder TransportError(std::string message);

class FakeTransport {
 public:
  FakeTransport();
  ~FakeTransport();
  FakeTransport(const FakeTransport&) = delete;
  FakeTransport& operator=(const FakeTransport&) = delete;

  void Register(Matcher matcher, Responder responder);
  // The transport to hand to clients; it shares this registry.
  http::TransportPtr Transport() const;
  // Every request received so far, in order (matched or not).
  std::vector<http::Request> Requests() const;
  // Fails the test for each stub that was never used; runs once.
  void Verify();

 private:
  struct State;
  class Adapter;
  std::shared_ptr<State> state_;
  bool verified_ = false;
};

}  // namespace tarn::testsupport
